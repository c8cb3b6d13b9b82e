#include "main/navigator_widget.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>

ZelvaneNavigator::ZelvaneNavigator(PageWrapper wrapper, QWidget *parent) : QWidget(parent), m_wrapper(std::move(wrapper))
{
    setObjectName(QStringLiteral("zelvaneNavigator"));
}

ZelvaneNavigator::Route ZelvaneNavigator::makeRoute(QWidget *page)
{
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

void ZelvaneNavigator::replaceAll(QWidget *page, int fadeMs)
{
    std::vector<Route> leaving = std::move(m_routes);
    m_routes.clear();
    Route route = makeRoute(page);
    m_routes.push_back(route);
    auto dropLeaving = [leaving] {
        for (const Route &old : leaving)
            if (old.frame)
                old.frame->deleteLater();
    };
    if (fadeMs <= 0) {
        dropLeaving();
        showTop();
        return;
    }
    // The old top stays visible under the new page while it fades in.
    route.frame->show();
    route.frame->raise();
    auto *effect = new QGraphicsOpacityEffect(route.frame);
    effect->setOpacity(0.0);
    route.frame->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", route.frame);
    fade->setObjectName(QStringLiteral("routeFade"));
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> frame = route.frame;
    connect(fade, &QPropertyAnimation::finished, this, [this, frame, dropLeaving] {
        if (frame)
            frame->setGraphicsEffect(nullptr);
        dropLeaving();
        showTop();
    });
    Q_EMIT currentPageChanged(currentPage());
    fade->start(QAbstractAnimation::DeleteWhenStopped);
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
