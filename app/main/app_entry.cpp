// Entry point of the application library, called by the runner once the
// engine has loaded it.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT const char *zelvane_app_title()
{
    return "Zelvane 1.0 (V219)";
}
