#pragma once
// The fuzz targets. Each target's work on one input is a plain function, so
// that the regression suite (tests/fuzz_regressions) can run every kept input
// without libFuzzer; the libFuzzer entry points come from ZELVANE_FUZZ_TARGET,
// which compiles to nothing under ZELVANE_FUZZ_NO_MAIN.
//
// An input must never crash, hang or trip a sanitizer; a broken property
// (a round trip that differs, masking that is not stable, ...) is reported
// through zelvaneFuzzFail.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

int zelvaneFuzzCodec(const uint8_t *data, size_t size);
int zelvaneFuzzDnsMessage(const uint8_t *data, size_t size);
int zelvaneFuzzBridgeJson(const uint8_t *data, size_t size);
int zelvaneFuzzLiveSnapshot(const uint8_t *data, size_t size);
int zelvaneFuzzPublishedTexts(const uint8_t *data, size_t size);
int zelvaneFuzzJournalMasking(const uint8_t *data, size_t size);
int zelvaneFuzzPreferenceStore(const uint8_t *data, size_t size);

// A broken property. Under libFuzzer the message is printed and the process
// aborts (libFuzzer keeps the input); in the regression suite it is thrown.
class ZelvaneFuzzFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
[[noreturn]] void zelvaneFuzzFail(const std::string &what);

inline void zelvaneFuzzCheck(bool condition, const char *what)
{
    if (!condition)
        zelvaneFuzzFail(what);
}

// Parts of an input that holds several documents: they are separated by a
// line "---" (a line that cannot occur inside a JSON text).
#include <QByteArray>
#include <QList>
QList<QByteArray> zelvaneFuzzParts(const uint8_t *data, size_t size, int maxParts);

// Once per process, before the first input: a QCoreApplication (under
// libFuzzer only) and a problem sink that keeps reports off stderr.
void zelvaneFuzzInitialize(int *argc, char ***argv);

#ifdef ZELVANE_FUZZ_NO_MAIN
#define ZELVANE_FUZZ_TARGET(function)
#else
#define ZELVANE_FUZZ_TARGET(function)                                                                                 \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                       \
    {                                                                                                                  \
        zelvaneFuzzInitialize(argc, argv);                                                                             \
        return 0;                                                                                                      \
    }                                                                                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return function(data, size); }
#endif
