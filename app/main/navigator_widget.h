#pragma once
// A stack of routes (pages) of which the top one is shown; the pages below
// stay alive. Every page is shown inside a frame made by the navigator's
// page wrapper (the page itself when there is none).
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class ZelvaneNavigator : public QWidget {
    Q_OBJECT
public:
    // Makes the frame that shows `page` (which may be null); the frame
    // becomes a child of the navigator.
    using PageWrapper = std::function<QWidget *(QWidget *page)>;

    explicit ZelvaneNavigator(PageWrapper wrapper = {}, QWidget *parent = nullptr);

    void push(QWidget *page);
    // Removes the top page; false (and nothing happens) at the base.
    bool pop();
    bool canPop() const { return m_routes.size() > 1; }
    // Removes every page above the base.
    void popToBase();
    // Replaces every route by `page`. With `fadeMs` > 0 the new page fades in
    // over the old ones, which are destroyed when the fade ends; they are no
    // longer routes from the start. `leavingPicture`, when given, is the picture of
    // the leaving page that the fade starts from (taken by its caller while
    // the window held little else to lay out); else it is taken then.
    void replaceAll(QWidget *page, int fadeMs = 0, const QPixmap &leavingPicture = QPixmap());

    // A frame made ahead, hidden, for a page still to be built: a page built
    // as a child of the returned widget takes the window's style once, as it
    // is built, and becomes a route later without moving. Without a page
    // wrapper, the navigator itself.
    QWidget *pageHost();
    // Drops a frame made by pageHost() that no page came to use.
    static void dropPageHost(QWidget *host);

    QWidget *currentPage() const;
    int depth() const { return int(m_routes.size()); }
    // Whether `page` is one of the routes (the top one or one below it).
    bool contains(const QWidget *page) const;
    // The frame showing `page`, or null.
    QWidget *frameOf(const QWidget *page) const;

    // The nearest navigator that holds `widget`.
    static ZelvaneNavigator *of(const QWidget *widget);

Q_SIGNALS:
    void currentPageChanged(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape that nothing under the focus used closes the top page; at the
    // base it goes on to the navigator around this one.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        QPointer<QWidget> frame;
    };
    Route makeRoute(QWidget *page);
    void showTop();

    PageWrapper m_wrapper;
    std::vector<Route> m_routes;
    // The frames made by pageHost() that no route uses yet.
    std::vector<QPointer<QWidget>> m_hosts;
};
