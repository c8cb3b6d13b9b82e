#pragma once
// The start's slow reads: the program's font faces (inflated from the
// resources) and the start screen's picture (decoded). They begin on a worker
// thread at the first moment of the start, so that the event loop only
// registers what is ready and the turn that builds the window stays short.
// Everything here is called on the event loop's thread.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

// Begins both reads on a worker thread; a second call does nothing.
void zelvaneBeginStartupAssets();

// Suspends until the reads are done, registers the fonts, then resumes on a
// later turn, so that what the caller builds next has a turn of its own.
QCoro::Task<> zelvaneStartupAssetsInstalled();

// The font files of the resources (their bytes): those read ahead, waiting
// for the worker if it is still on them, else read now. Read ahead once.
QList<QByteArray> zelvaneTakeAppFontFiles();

// The start screen's picture: the one decoded ahead (once), else decoded now.
QImage zelvaneTakeStartScreenPicture();

// Opens each face the program ships (the Roboto weights and the icon font)
// once, one per turn after the timers due, and keeps it open for the rest of
// the run: the first text drawn in a face otherwise pays for opening it (the
// icon font alone takes about 10 ms) inside whatever turn draws it first.
// The start screen runs it while it waits. A second call does nothing.
QCoro::Task<> zelvaneReadyAppFontFaces();
