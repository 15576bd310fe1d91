/*
 * Owns one list window per ListKind, indexed by the kind's value in m_lists and created only when
 * first asked for. The constructor hooks a show function for each kind into the main window. Each
 * new window gets the main window's close method for its kind as its unload callback.
 */
#include "editors/EditorWindows.h"

#include "mainwin/frmMain.h"

EditorWindows::EditorWindows(GlobalVars& g, frmMain& main) : g(g), m_main(main) {
    main.windows.showEntityList = [this] { list(ListKind::Entity).Show(); };
    main.windows.showPersonnelList = [this] { list(ListKind::Personnel).Show(); };
    main.windows.showNotifyList = [this] { list(ListKind::Notify).Show(); };
}

EditorWindows::~EditorWindows() {
    for (QPointer<ListWindow>& w : m_lists)
        delete w.data();
}

ListWindow& EditorWindows::list(ListKind kind) {
    QPointer<ListWindow>& w = m_lists[size_t(kind)];
    // QPointer becomes null once its window is destroyed, so a deleted window is simply created
    // again on its next use.
    if (!w) {
        frmMain* main = &m_main;
        std::function<void()> callback;
        switch (kind) {
        case ListKind::Entity:
            callback = [main] { main->Modify_Close(); };
            break;
        case ListKind::Personnel:
            callback = [main] { main->Personnel_Close(); };
            break;
        case ListKind::Notify:
            callback = [main] { main->Notify_Close(); };
            break;
        }
        w = new ListWindow(g, kind, std::move(callback), &m_main);
    }
    return *w;
}
