/*
 * Picks wide page or phone frame from the width alone, then centres the result at the top of the
 * window.
 */
#include "main/window_fit.h"

#include <algorithm>
#include <cmath>

bool zelvaneIsWideWidth(double width) { return !std::isfinite(width) || width >= kWideWindowMinWidth; }

QRectF zelvaneShellFrame(const QSizeF &window)
{
    const double width = window.width();
    const double height = std::isfinite(window.height()) ? window.height() : kPhoneFrameUnboundedHeight;
    if (zelvaneIsWideWidth(width)) {
        const double pageWidth = std::isfinite(width) ? std::min(width, kWideWindowMaxWidth) : kWideWindowMaxWidth;
        // An unbounded width has no middle, so the page starts at 0; 2000 wide gives left 200.
        const double left = std::isfinite(width) ? (width - pageWidth) / 2 : 0;
        return QRectF(left, 0, pageWidth, height);
    }
    const double frameWidth = std::min(width, kPhoneFrameMaxWidth);
    return QRectF((width - frameWidth) / 2, 0, frameWidth, height);
}
