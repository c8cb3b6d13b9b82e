#include "main/navigator_widget.h"

#include "main/remote_shell_widget.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

ZelvaneNavigator::ZelvaneNavigator(PageWrapper wrapper, QWidget *parent) : QWidget(parent), m_wrapper(std::move(wrapper))
{
    setObjectName(QStringLiteral("zelvaneNavigator"));
}

namespace {
// The widget below `navigator` that holds `widget`, or null.
QWidget *frameHolding(const QWidget *navigator, QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w->parentWidget() == navigator)
            return w;
    return nullptr;
}
} // namespace

QWidget *ZelvaneNavigator::pageHost()
{
    if (!m_wrapper)
        return this;
    auto *standIn = new QWidget;
    QWidget *frame = m_wrapper(standIn);
    auto *shell = qobject_cast<ZelvaneRemoteShell *>(standIn->parentWidget());
    if (!shell) {
        delete frame;
        return this;
    }
    frame->setParent(this);
    frame->setGeometry(rect());
    frame->hide();
    std::erase_if(m_hosts, [](const QPointer<QWidget> &host) { return !host; });
    m_hosts.push_back(frame);
    return shell;
}

void ZelvaneNavigator::dropPageHost(QWidget *host)
{
    ZelvaneNavigator *navigator = of(host);
    if (!navigator || host == navigator)
        return;
    delete frameHolding(navigator, host);
}

ZelvaneNavigator::Route ZelvaneNavigator::makeRoute(QWidget *page)
{
    if (page && m_wrapper && page->parentWidget() != this) {
        // A page built in a frame made ahead (pageHost()) stays where it is.
        auto *shell = qobject_cast<ZelvaneRemoteShell *>(page->parentWidget());
        QWidget *frame = frameHolding(this, page);
        const auto host = std::find(m_hosts.begin(), m_hosts.end(), frame);
        if (frame && shell && host != m_hosts.end()) {
            m_hosts.erase(host);
            shell->setPage(page);
            frame->setGeometry(rect());
            return Route{page, frame};
        }
    }
    if (page && m_wrapper && page->parentWidget() == this) {
        // A page built inside the navigator has the window's style already:
        // its frame joins the window first, around a stand-in, and the page
        // then moves into it, so that nothing is styled again.
        auto *standIn = new QWidget;
        QWidget *frame = m_wrapper(standIn);
        if (auto *shell = qobject_cast<ZelvaneRemoteShell *>(standIn->parentWidget())) {
            frame->setParent(this);
            frame->setGeometry(rect());
            shell->setPage(page);
            return Route{page, frame};
        }
        delete frame;
    }
    QWidget *frame = m_wrapper ? m_wrapper(page) : page;
    if (!frame)
        frame = new QWidget;
    frame->setParent(this);
    frame->setGeometry(rect());
    return Route{page, frame};
}

void ZelvaneNavigator::showTop()
{
    for (size_t i = 0; i < m_routes.size(); ++i)
        if (m_routes[i].frame)
            m_routes[i].frame->setVisible(i + 1 == m_routes.size());
    if (!m_routes.empty() && m_routes.back().frame)
        m_routes.back().frame->raise();
    Q_EMIT currentPageChanged(currentPage());
}

void ZelvaneNavigator::push(QWidget *page)
{
    m_routes.push_back(makeRoute(page));
    showTop();
}

bool ZelvaneNavigator::pop()
{
    if (!canPop())
        return false;
    Route top = m_routes.back();
    m_routes.pop_back();
    if (top.frame)
        top.frame->deleteLater();
    showTop();
    return true;
}

void ZelvaneNavigator::popToBase()
{
    while (pop()) {
    }
}

namespace {
// Runs `work` on a later turn of the event loop, after the timers due by
// then (the fade's frames, the repaints): the steps below
// never run two in a row without them.
void onLaterTurn(QObject *context, std::function<void()> work)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(0);
}

// The longest piece of styling a step of readying a page does in one turn.
constexpr qint64 kReadyStepMs = 8;
// The page is drawn under the cover in this many bands, and uncovered after
// the fade in this many, one per turn (its first drawing, text laid out and
// glyphs made, is the larger part).
constexpr int kDrawBands = 8;
constexpr int kBands = 4;
// About a frame of the screen.
constexpr int kBandFrameMs = 16;

// The cross-fade of a replacement: the leaving page and the arriving one,
// each drawn once into a picture, blended on an opaque cover. The live pages
// under the cover are not painted while it fades.
class FadeCover : public QWidget {
public:
    FadeCover(const QPixmap &from, QWidget *parent) : QWidget(parent), m_from(from)
    {
        setObjectName(QStringLiteral("routeFadeCover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setTo(const QPixmap &to)
    {
        m_to = to;
        update();
    }
    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.fillRect(rect(), Qt::black);
        if (!m_from.isNull())
            painter.drawPixmap(0, 0, m_from);
        if (!m_to.isNull() && m_opacity > 0) {
            painter.setOpacity(m_opacity);
            painter.drawPixmap(0, 0, m_to);
        }
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    double m_opacity = 0;
};

// Readies a page in small steps, one per turn of the event loop, so that the
// window never stalls on it: styled a few milliseconds at a time (the
// deepest widgets first, so that each call styles a small part of the tree),
// then measured the same way (the size hints, where texts are laid out and
// faces opened for the first time), then shown (laid out and set up) under
// the cover, then drawn once.
class PageReadying : public QObject {
public:
    PageReadying(QWidget *page, FadeCover *cover) : QObject(cover), m_page(page), m_cover(cover)
    {
        if (!page)
            return;
        for (QWidget *child : page->findChildren<QWidget *>())
            m_unpolished.prepend(child);
        m_unpolished.append(page);
        m_unmeasured = m_unpolished;
    }
    std::function<void(const QPixmap &)> onReady;

    void next() { onLaterTurn(this, [this] { step(); }); }

private:
    void step()
    {
        if (!m_page || !m_page->parentWidget()) {
            // The page went before it showed: the fade shows the leaving one.
            onReady(QPixmap());
            deleteLater();
            return;
        }
        if (!m_unpolished.isEmpty()) {
            QElapsedTimer budget;
            budget.start();
            while (!m_unpolished.isEmpty() && budget.elapsed() < kReadyStepMs)
                if (QWidget *widget = m_unpolished.takeFirst())
                    widget->ensurePolished();
        } else if (!m_unmeasured.isEmpty()) {
            QElapsedTimer budget;
            budget.start();
            while (!m_unmeasured.isEmpty() && budget.elapsed() < kReadyStepMs)
                if (QWidget *widget = m_unmeasured.takeFirst(); widget && !widget->isHidden()) {
                    widget->sizeHint();
                    widget->minimumSizeHint();
                    if (QLayout *layout = widget->layout())
                        layout->activate();
                }
        } else if (!m_shown) {
            m_shown = true;
            m_page->show();
            m_page->raise();
            m_cover->raise();
        } else {
            // Drawn once, a band per turn.
            const QSize size = m_page->size();
            if (m_picture.isNull()) {
                const qreal ratio = m_page->devicePixelRatioF();
                m_picture = QPixmap(size * ratio);
                m_picture.setDevicePixelRatio(ratio);
            }
            const int band = std::max(1, (size.height() + kDrawBands - 1) / kDrawBands);
            const QRect part(0, m_drawnTo, size.width(), std::min(band, size.height() - m_drawnTo));
            if (!part.isEmpty()) {
                // Each band's ground is laid as it is drawn: filling the whole
                // picture at once touches all of a window's memory for the
                // first time, which costs some systems as much as drawing.
                {
                    QPainter ground(&m_picture);
                    ground.setCompositionMode(QPainter::CompositionMode_Source);
                    ground.fillRect(part, Qt::black);
                }
                m_page->render(&m_picture, part.topLeft(), QRegion(part), QWidget::DrawChildren);
            }
            m_drawnTo += band;
            if (m_drawnTo >= size.height()) {
                onReady(m_picture);
                deleteLater();
                return;
            }
        }
        next();
    }

    QPointer<QWidget> m_page;
    FadeCover *m_cover;
    QList<QPointer<QWidget>> m_unpolished;
    QList<QPointer<QWidget>> m_unmeasured;
    bool m_shown = false;
    QPixmap m_picture;
    int m_drawnTo = 0;
};

// After the fade, the cover gives way a band per turn, so that the live page
// is drawn on the window in parts rather than all in one turn.
void uncoverInBands(QPointer<QWidget> cover, std::function<void()> done)
{
    if (!cover) {
        done();
        return;
    }
    const int band = std::max(1, (cover->height() + kBands - 1) / kBands);
    QRegion shown = cover->mask().isEmpty() ? QRegion(cover->rect()) : cover->mask();
    shown -= QRegion(0, shown.boundingRect().top(), cover->width(), band);
    if (shown.isEmpty()) {
        cover->hide();
        cover->deleteLater();
        done();
        return;
    }
    cover->setMask(shown);
    // The next band once this one has been drawn (a frame later).
    QTimer::singleShot(kBandFrameMs, cover.data(), [cover, done] { uncoverInBands(cover, done); });
}
} // namespace

void ZelvaneNavigator::replaceAll(QWidget *page, int fadeMs, const QPixmap &leavingPicture)
{
    std::vector<Route> leaving = std::move(m_routes);
    m_routes.clear();
    QWidget *leavingTop = nullptr;
    for (auto old = leaving.rbegin(); old != leaving.rend() && !leavingTop; ++old)
        if (old->frame && old->frame->isVisible())
            leavingTop = old->frame;
    Route route = makeRoute(page);
    m_routes.push_back(route);
    auto dropLeaving = [leaving] {
        for (const Route &old : leaving)
            if (old.frame) {
                old.frame->hide();
                old.frame->deleteLater();
            }
    };
    if (fadeMs <= 0 || !isVisible() || !leavingTop) {
        dropLeaving();
        showTop();
        return;
    }
    Q_EMIT currentPageChanged(currentPage());
    // On the next turn, the leaving page as it stands is drawn once, on an
    // opaque cover: the live pages under it are not painted while the
    // arriving one is readied and the fade runs.
    QPointer<QWidget> leavingFrame = leavingTop;
    QPointer<QWidget> arriving = route.frame;
    QPointer<ZelvaneNavigator> self(this);
    onLaterTurn(
        this,
        [self, leavingFrame, arriving, fadeMs, dropLeaving, leavingPicture] {
            // (Taking it now lays out every widget of the window that waits
            // for it, the hidden arriving page too.)
            const QPixmap from = !leavingPicture.isNull() ? leavingPicture
                                 : leavingFrame          ? leavingFrame->grab()
                                                         : QPixmap();
            auto *cover = new FadeCover(from, self);
            cover->setGeometry(self->rect());
            cover->show();
            cover->raise();
            QPointer<FadeCover> guard = cover;
            auto *readying = new PageReadying(arriving, cover);
            readying->onReady = [self, guard, fadeMs, dropLeaving](const QPixmap &picture) {
                FadeCover *cover = guard;
                cover->setTo(picture);
                auto *fade = new QVariantAnimation(cover);
                fade->setObjectName(QStringLiteral("routeFade"));
                fade->setDuration(fadeMs);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                connect(fade, &QVariantAnimation::valueChanged, cover,
                        [cover](const QVariant &value) { cover->setOpacity(value.toDouble()); });
                connect(fade, &QVariantAnimation::finished, cover, [self, guard, dropLeaving] {
                    // The leaving pages go while the cover still hides them
                    // (so that nothing under it is drawn again), then the
                    // cover gives way to the arriving page.
                    dropLeaving();
                    if (self)
                        self->showTop();
                    if (guard)
                        guard->raise();
                    uncoverInBands(QPointer<QWidget>(guard.data()), [] {});
                });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            };
            readying->next();
        });
}

QWidget *ZelvaneNavigator::currentPage() const { return m_routes.empty() ? nullptr : m_routes.back().page.data(); }

bool ZelvaneNavigator::contains(const QWidget *page) const
{
    if (!page)
        return false;
    for (const Route &route : m_routes)
        if (route.page == page)
            return true;
    return false;
}

QWidget *ZelvaneNavigator::frameOf(const QWidget *page) const
{
    for (const Route &route : m_routes)
        if (route.page == page)
            return route.frame;
    return nullptr;
}

ZelvaneNavigator *ZelvaneNavigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<ZelvaneNavigator *>(w))
            return navigator;
    return nullptr;
}

void ZelvaneNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QObject *child : children())
        if (auto *frame = qobject_cast<QWidget *>(child); frame && frame->isWindow() == false)
            frame->setGeometry(rect());
}

void ZelvaneNavigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && pop()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
