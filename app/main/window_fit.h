#pragma once
// How a page fits the window: a wide window (at least 1180 wide, or of
// unbounded width) shows the page at most 1600 wide at full height; a
// narrower one shows it in a phone-sized frame, min(width, 430) wide and as
// high as the window (844 when the height is unbounded). The frame is
// centred.
#include <QRectF>
#include <QSizeF>

inline constexpr double kWideWindowMinWidth = 1180;
inline constexpr double kWideWindowMaxWidth = 1600;
inline constexpr double kPhoneFrameMaxWidth = 430;
inline constexpr double kPhoneFrameUnboundedHeight = 844;

// True for a wide window (an infinite or NaN width counts as wide).
bool zelvaneIsWideWidth(double width);
// The rectangle the page occupies inside a window of `window` size.
QRectF zelvaneShellFrame(const QSizeF &window);
