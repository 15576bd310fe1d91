/*
 * Builds the main window from design positions in twips: its controls, its menus and a message
 * list fed by g.log. It lays the controls out from the window's outer size in twips, and passes
 * clicks, menu items and timer ticks to the hooks and windows callbacks, either of which may be
 * empty. Load runs Form_Load once; Form_Load resets the shared GlobalVars state, loads settings,
 * keeps the window on a screen and opens the database. The single-shot sysTimer re-arms after each
 * tick until Form_Unload, which runs once from close, saves settings and emits unloaded. Progress
 * changes are gathered into one queued update per event-loop turn.
 */
#include "mainwin/frmMain.h"

#include "editors/EditorForm.h"
#include "editors/frmOptions.h"
#include "mainwin/Heartbeat.h"
#include "mainwin/MainShell.h"
#include "mainwin/PanelLabel.h"
#include "mainwin/Pictures.h"
#include "mainwin/StatusGrid.h"
#include "mainwin/frmAbout.h"
#include "platform/RegionalText.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"
#include "store/AppInfo.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>
#include <cmath>

using EditorForm::place;
using EditorForm::placed;

namespace {

// QProgressBar's own test for a repaint after a change of value: an end
// reached, or the bar grown or shrunk by at least a chunk.
bool BarMovesVisibly(const QProgressBar& bar, int paintedValue, int value) {
    // No repaint when the value is unchanged or out of range; reaching either end, or having text
    // shown, always repaints.
    if (value == paintedValue || value < bar.minimum() || value > bar.maximum()) return false;
    if (value == bar.minimum() || value == bar.maximum() || bar.isTextVisible()) return true;
    QStyleOptionProgressBar opt;
    opt.initFrom(&bar);
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.progress = value;
    opt.textVisible = false;
    opt.state |= QStyle::State_Horizontal;
    const int chunk = bar.style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, &opt, &bar);
    const QRect groove = bar.style()->subElementRect(QStyle::SE_ProgressBarGroove, &opt, &bar);
    const qint64 steps = qint64(bar.maximum()) - bar.minimum();
    // Compares the change in pixels with one chunk without dividing: with range 0 to 100, a
    // 200-pixel groove and a 10-pixel chunk, a change of 5 gives 1000 > 1000 (false) and a change
    // of 6 gives 1200 > 1000 (true).
    return qAbs(qint64(value) - paintedValue) * groove.width() > chunk * steps;
}

// The design's borders, title bar and menu bar around the client area (twips):
// the layout counts in outer sizes, and the window manager's own decorations
// must not change it.
constexpr double kOuterExtraWidth = 190;
constexpr double kOuterExtraHeight = 690;

// Per-axis twips adapters: each reads or sets one coordinate or size and keeps the other as it is.
double leftOf(const QWidget* w) {
    return PixelsToTwips(w->x());
}
double topOf(const QWidget* w) {
    return PixelsToTwips(w->y());
}
double widthOf(const QWidget* w) {
    return PixelsToTwips(w->width());
}
double heightOf(const QWidget* w) {
    return PixelsToTwips(w->height());
}
void setLeft(QWidget* w, double twips) {
    w->move(TwipsToPixels(twips), w->y());
}
void setTop(QWidget* w, double twips) {
    w->move(w->x(), TwipsToPixels(twips));
}
void setWidth(QWidget* w, double twips) {
    w->resize(TwipsToPixels(twips), w->height());
}
void setHeight(QWidget* w, double twips) {
    w->resize(w->width(), TwipsToPixels(twips));
}

QLabel* picture(QWidget* parent, const char* name, const QPixmap& pm) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(pm);
    return l;
}

// An empty function is skipped, so an unset hook makes its button, menu item or tick do nothing.
void call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

// The client area is the design size, with the real menu bar's height added. The minimum is the
// design's minimum outer size less the design's decorations, rounded up to whole pixels so it
// never falls below that size.
frmMain::frmMain(GlobalVars& g, SettingsStore& store, QWidget* parent)
    : QMainWindow(parent), g(g), m_store(store), m_placement(*this) {
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildMenus();
    connectLog();
    const int menuHeight = menuBar()->sizeHint().height();
    resize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips) + menuHeight);
    setMinimumSize(int(std::ceil((kMinOuterWidthTwips - kOuterExtraWidth) / kTwipsPerPixel)),
                   int(std::ceil((kMinOuterHeightTwips - kOuterExtraHeight) / kTwipsPerPixel)) + menuHeight);
}

frmMain::~frmMain() = default;

void frmMain::buildControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    // The pictures are made at the same size the widgets are placed at, so they fill them without
    // scaling.
    const QSize beatSize(TwipsToPixels(2700), TwipsToPixels(525));
    m_image2 = picture(m_client, "Image2", Pictures::Heartbeat(beatSize, false));
    place(m_image2, 80, 120, 2700, 525);
    m_image2->setAttribute(Qt::WA_OpaquePaintEvent);
    // Beat covers Image2 and shows it when dark: a tick swaps one picture in
    // place instead of hiding and showing a widget over another.
    m_beat = new Heartbeat(Pictures::Heartbeat(beatSize, true), m_image2->pixmap(), m_client);
    m_beat->setObjectName(QStringLiteral("Beat"));
    place(m_beat, 80, 120, 2700, 525);

    m_lblTitle = new QLabel(QStringLiteral("Monitoring Console"), m_client);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(18); // at the smallest width the text still clears the heartbeat
    title.setBold(true);
    m_lblTitle->setFont(title);
    m_lblTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_lblTitle, 0, 240, 4335, 495);

    m_grdInfo = new TableGrid(m_client);
    m_grdInfo->setObjectName(QStringLiteral("grdInfo"));
    QFont gridFont(QStringLiteral("Arial"));
    gridFont.setPointSize(8);
    m_grdInfo->setFont(gridFont);
    m_grdInfo->horizontalHeader()->setFont(gridFont);
    // Rows are the font height plus 6 pixels.
    m_grdInfo->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 6);
    place(m_grdInfo, 120, 720, 8295, 2415);

    m_progressBar1 = new QProgressBar(m_client);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setTextVisible(false);
    place(m_progressBar1, 120, 3240, 8295, 255);

    m_listMessages = new QListWidget(m_client);
    m_listMessages->setObjectName(QStringLiteral("listMessages"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(9);
    m_listMessages->setFont(arial);
    m_listMessages->setUniformItemSizes(true);
    place(m_listMessages, 120, 3600, 8295, 1980);

    m_frame1 = new QFrame(m_client);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    place(m_frame1, 0, 5760, 8505, 615);
    m_image1 = picture(m_frame1, "Image1", Pictures::Emblem(QSize(TwipsToPixels(480), TwipsToPixels(450))));
    place(m_image1, 90, 75, 480, 450);

    // The activity and the clock: the design leaves their place open; they sit
    // in the button bar, left of the buttons, and move with it.
    QFont status(QStringLiteral("Arial"));
    status.setPointSize(9);
    status.setBold(true);
    m_lblProc = new PanelLabel(m_frame1);
    m_lblProc->setObjectName(QStringLiteral("lblProc"));
    m_lblTime = new PanelLabel(m_frame1);
    m_lblTime->setObjectName(QStringLiteral("lblTime"));
    for (QLabel* l : {m_lblProc, m_lblTime}) {
        l->setFont(status);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
    }
    place(m_lblProc, 660, 120, 1155, 375);
    place(m_lblTime, 1875, 120, 1155, 375);
    // Only the starting caption; later changes arrive through the connection made in connectLog.
    m_lblProc->setText(g.activity.caption());

    m_cmdScan =
        placed(new QPushButton(QStringLiteral("Scan Now"), m_frame1), "cmdScan", 5880, 120, 1095, 375);
    m_cmdExpire =
        placed(new QPushButton(QStringLiteral("Expire All"), m_frame1), "cmdExpire", 7200, 120, 1095, 375);
    connect(m_cmdScan, &QPushButton::clicked, this, &frmMain::cmdScan_Click);
    connect(m_cmdExpire, &QPushButton::clicked, this, &frmMain::cmdExpire_Click);

    m_statusBar1 = new QStatusBar(m_client);
    m_statusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_panelDate = new PanelLabel(m_statusBar1);
    m_panelDate->setObjectName(QStringLiteral("panelDate"));
    m_panelDate->setFixedWidth(TwipsToPixels(1440));
    m_panelTime = new PanelLabel(m_statusBar1);
    m_panelTime->setObjectName(QStringLiteral("panelTime"));
    m_panelTime->setFixedWidth(TwipsToPixels(1440));
    m_panelVersion = new PanelLabel(m_statusBar1);
    m_panelVersion->setObjectName(QStringLiteral("panelVersion"));
    m_panelVersion->setMinimumWidth(TwipsToPixels(1440));
    m_panelVersion->setFixedWidth(TwipsToPixels(2415));
    for (QLabel* l : {m_panelDate, m_panelTime, m_panelVersion}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setIndent(3);
        m_statusBar1->addWidget(l);
    }
    // The date and time panels are kept by the status bar itself.
    m_panelTimer = new QTimer(this);
    m_panelTimer->setSingleShot(true);
    connect(m_panelTimer, &QTimer::timeout, this, &frmMain::updateStatusPanels);
    // Fills both panels now and arms the first wake-up.
    updateStatusPanels();

    m_sysTimer = new QTimer(this);
    m_sysTimer->setObjectName(QStringLiteral("sysTimer"));
    m_sysTimer->setInterval(900);
    // Re-armed when a tick ends: a tick that runs a modal agent or waits for a
    // mail send is never overlapped by the next, which comes one interval later.
    m_sysTimer->setSingleShot(true);
    connect(m_sysTimer, &QTimer::timeout, this, &frmMain::sysTimer_Timer);
}

// Adds a named menu item whose trigger calls the given member of this window.
QAction* frmMain::addItem(QMenu* menu, const char* name, const QString& caption, void (frmMain::*slot)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
}

void frmMain::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, "itemExit", QStringLiteral("E&xit"), &frmMain::itemExit_Click);
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    addItem(tools, "itemOptions", QStringLiteral("System &Options..."), &frmMain::itemOptions_Click);
    addItem(tools, "itemModifyEntity", QStringLiteral("Modify &System Database..."),
            &frmMain::itemModifyEntity_Click);
    addItem(tools, "itemModifyPersonnel", QStringLiteral("Modify &Personnel Database..."),
            &frmMain::itemModifyPersonnel_Click);
    addItem(tools, "itemModifyNotification", QStringLiteral("Modify &Notification Database..."),
            &frmMain::itemModifyNotification_Click);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuAbout"));
    addItem(help, "itemAbout", QStringLiteral("&About Telemond"), &frmMain::itemAbout_Click);
}

// Lines logged before this window existed are copied first, then later ones are appended live;
// each new line is selected so the list scrolls to it.
void frmMain::connectLog() {
    for (const QString& line : g.log.lines())
        m_listMessages->addItem(line);
    connect(&g.log, &MessageLog::cleared, m_listMessages, &QListWidget::clear);
    connect(&g.log, &MessageLog::lineAppended, this, [this](const QString& line) {
        m_listMessages->addItem(line);
        m_listMessages->setCurrentRow(m_listMessages->count() - 1);
    });
    connect(&g.activity, &ActivityState::captionChanged, m_lblProc, &QLabel::setText);
}

// Guarded so Form_Load runs once, whatever the number of Load calls.
void frmMain::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Form_Load();
}

// KeepOnAScreen must follow LoadSettings: it tests the place that LoadSettings may have set
// through m_placement.
void frmMain::Form_Load() {
    g.ServiceWarningShown = false;
    setWindowTitle(ProgramTitle());
    g.QueueSeq = QueueSeqSeed(g.Now().time());
    g.DBOpen = false;
    g.ScanState = ScanWaiting;
    g.StartupDone = false;
    setProgressRange(0, 1);
    setProgressValue(0);
    m_panelVersion->setText(VersionText());
    ArrangeControls();
    g.ShowTime();
    g.SetProcess(ActivityState::Idle);
    InitEntityGrid(*this);
    LoadSettings(g, m_store, &m_placement);
    KeepOnAScreen();
    g.FirstRunOptionsShown = false;
    InitializeDatabase();
}

// Any overlap with any screen's available area keeps the window where it is. Otherwise it is
// centred on the primary screen, with its top-left held inside that screen's area. With no primary
// screen it stays put.
void frmMain::KeepOnAScreen() {
    // A place saved on a monitor that is gone, or edited by hand, would leave
    // the window where no screen shows it.
    const QRect r(pos(), frameGeometry().size());
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(r)) return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return;
    const QRect area = primary->availableGeometry();
    const QPoint p = area.center() - QPoint(r.width() / 2, r.height() / 2);
    move(std::max(p.x(), area.left()), std::max(p.y(), area.top()));
}

void frmMain::InitializeDatabase() {
    ::InitializeDatabase(g, *this, hooks);
}

// The client width in twips plus the design's borders; the height excludes the real menu bar and
// adds the design's title, menu and borders, so the layout does not depend on the window manager.
double frmMain::outerWidthTwips() const {
    return PixelsToTwips(width()) + kOuterExtraWidth;
}

double frmMain::outerHeightTwips() const {
    return PixelsToTwips(height() - menuBar()->sizeHint().height()) + kOuterExtraHeight;
}

// Order matters: the frame's top comes before the list's height, and the grid's height before the
// progress bar's top, which comes before the list's top. Example: an outer height of 6900 gives a
// grid 2208 twips high.
void frmMain::ArrangeControls() {
    const double W = outerWidthTwips(), H = outerHeightTwips();
    setLeft(m_lblTitle, W - widthOf(m_lblTitle) - 275);
    setWidth(m_frame1, W);
    setTop(m_frame1, H - 1005 - heightOf(m_frame1));
    setLeft(m_cmdExpire, widthOf(m_frame1) - widthOf(m_cmdExpire) - 275);
    setLeft(m_cmdScan, leftOf(m_cmdExpire) - widthOf(m_cmdScan) - 220);
    setWidth(m_progressBar1, W - 400);
    setWidth(m_listMessages, W - 400);
    setWidth(m_grdInfo, W - 400);
    setHeight(m_grdInfo, H * 0.32);
    setTop(m_progressBar1, heightOf(m_grdInfo) + topOf(m_grdInfo) + 120);
    setTop(m_listMessages, heightOf(m_progressBar1) + topOf(m_progressBar1) + 120);
    // The list fills the space down to 120 twips above the button frame.
    setHeight(m_listMessages, topOf(m_frame1) - topOf(m_listMessages) - 120);
    SetLayoutColumnWidths(*m_grdInfo);
    placeStatusBar();
}

void frmMain::placeStatusBar() {
    // Aligned to the bottom edge by the control itself, not by the layout.
    const int h = TwipsToPixels(330);
    // The client area is the window less the menu bar.
    const QSize client = size() - QSize(0, menuBar()->sizeHint().height());
    m_statusBar1->setGeometry(0, client.height() - h, client.width(), h);
}

void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

// A minimized window is left alone. Below either minimum outer size the window is resized up to it
// before the controls are arranged.
void frmMain::Form_Resize() {
    if (isMinimized()) return;
    if (outerHeightTwips() < kMinOuterHeightTwips)
        resize(width(),
               TwipsToPixels(kMinOuterHeightTwips - kOuterExtraHeight) + menuBar()->sizeHint().height());
    if (outerWidthTwips() < kMinOuterWidthTwips)
        resize(TwipsToPixels(kMinOuterWidthTwips - kOuterExtraWidth), height());
    ArrangeControls();
}

// Closing is always accepted; Form_Unload's own guard makes a second close a no-op.
void frmMain::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

// The timer stops first so no tick starts while the database is closed and settings are saved.
void frmMain::Form_Unload() {
    if (m_unloadDone) return;
    m_unloadDone = true;
    m_sysTimer->stop();
    if (m_about) m_about->close();
    if (g.DBOpen) CloseDatabase();
    // What a file let go of still holds goes into it now, as far as another
    // program's reading of it allows; what is still left is said.
    FinishLeftFiles(g);
    SaveSettings(g, m_store, &m_placement);
    emit unloaded();
}

void frmMain::CloseDatabase() {
    ::CloseDatabase(g);
}

Grid& frmMain::grdInfo() {
    return *m_grdInfo;
}

// Kept as doubles; the bar itself gets the truncated integers.
void frmMain::setProgressRange(double min, double max) {
    m_progressMin = min;
    m_progressMax = max;
    m_progressBar1->setRange(int(min), int(max));
}

void frmMain::setProgressValue(double value) {
    m_progressValue = value;
    // QProgressBar repaints at once on every visible step; a pass moves it once
    // per system, so the bar takes the last value when control returns to the
    // event loop and paints once.
    if (m_progressPending) return;
    // Only one call is queued at a time, and it reads m_progressValue when it runs: values 1, 2
    // and 3 set in one pass give one update, to 3.
    m_progressPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_progressPending = false;
            // QProgressBar::setValue repaints and flushes at once when the bar
            // moves far enough; here the bar is only marked for the window's
            // next paint, by the same rule, so a check flushes once.
            const int value = int(m_progressValue);
            const bool paint = BarMovesVisibly(*m_progressBar1, m_barPaintedValue, value);
            // Updates are disabled across setValue to suppress its immediate repaint; update()
            // below asks for one at the window's next paint.
            m_progressBar1->setAttribute(Qt::WA_UpdatesDisabled, true);
            m_progressBar1->setValue(value);
            m_progressBar1->setAttribute(Qt::WA_UpdatesDisabled, false);
            if (paint) {
                m_barPaintedValue = value;
                m_progressBar1->update();
            }
        },
        Qt::QueuedConnection);
}

// Flips the heartbeat between its lit and dark pictures.
void frmMain::toggleBeat() {
    m_beat->setLit(!m_beat->isLit());
}

void frmMain::setClockText(const QString& text) {
    m_lblTime->setText(text);
}

// Passed on only when a showAgent callback is set; otherwise nothing happens.
void frmMain::showAgent(qint16 checkType) {
    if (windows.showAgent) windows.showAgent(checkType);
}

void frmMain::unloadAgent(qint16 checkType) {
    if (windows.unloadAgent) windows.unloadAgent(checkType);
}

// m_ticking stays true for the whole tick and is cleared by the scope guard even if the hook
// throws. The timer re-arms only if the tick did not lead to unloading.
void frmMain::sysTimer_Timer() {
    m_sysTimer->stop(); // already so after a time-out; not when called directly
    m_ticking = true;
    const auto ticked = qScopeGuard([this] { m_ticking = false; });
    call(hooks.tick);
    if (!m_unloadDone) m_sysTimer->start();
}
void frmMain::cmdScan_Click() {
    call(hooks.scanNow);
}
void frmMain::cmdExpire_Click() {
    call(hooks.expireAll);
}
void frmMain::itemExit_Click() {
    close();
}

// A showOptions callback takes over when set; otherwise a modal frmOptions runs here and reports
// through Options_Close.
void frmMain::itemOptions_Click() {
    if (!EditorMenuGuard(g, false)) return;
    if (windows.showOptions) {
        windows.showOptions();
        return;
    }
    frmOptions options(
        g, m_store, &m_placement, [this](bool cancelled) { Options_Close(cancelled); }, this);
    options.exec();
}

// Without a list window, Modify_Close runs at once, as if the list had closed.
void frmMain::itemModifyEntity_Click() {
    if (!EditorMenuGuard(g, true)) return;
    if (windows.showEntityList)
        windows.showEntityList();
    else
        Modify_Close();
}

void frmMain::itemModifyPersonnel_Click() {
    if (!EditorMenuGuard(g, true)) return;
    if (windows.showPersonnelList)
        windows.showPersonnelList();
    else
        Personnel_Close();
}

void frmMain::itemModifyNotification_Click() {
    if (!EditorMenuGuard(g, true)) return;
    if (windows.showNotifyList)
        windows.showNotifyList();
    else
        Notify_Close();
}

// Only one About box at a time: the first click creates it centred on the main window's frame, and
// later clicks only raise and activate it.
void frmMain::itemAbout_Click() {
    if (!m_about) {
        m_about = new frmAbout(this);
        m_about->move(frameGeometry().center() - QPoint(m_about->width() / 2, m_about->height() / 2));
        m_about->show();
    }
    m_about->raise();
    m_about->activateWindow();
}

void frmMain::Notify_Close() {
    ::Notify_Close(g);
}
void frmMain::Personnel_Close() {
    ::Personnel_Close(g);
}
void frmMain::Modify_Close() {
    ::Modify_Close(g, *this, hooks);
}
void frmMain::Options_Close(bool cancelled) {
    ::Options_Close(g, *this, hooks, cancelled);
}

void frmMain::updateStatusPanels() {
    // The panels show the minute: the texts are made when it changes, and the
    // timer wakes once a minute, just after it turns.
    const QDateTime now = g.Now();
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    // A change of locale also rebuilds the texts, even within the same minute.
    if (minute != m_panelMinute || QLocale() != m_panelLocale) {
        m_panelMinute = minute;
        m_panelLocale = QLocale();
        m_panelDate->setText(Regional::ShortDate(now.date()));
        m_panelTime->setText(Regional::FormatHNN_AMPM(now.time()));
    }
    const QTime t = now.time();
    // Wakes 20 ms after the next minute starts: at 12:00:45.300 the delay is 15000−300+20 = 14720
    // ms, held between 20 and 60000.
    m_panelTimer->start(std::clamp((60 - t.second()) * 1000 - t.msec() + 20, 20, 60000));
}

namespace {
// A stored place may be any single-precision number: far beyond every screen
// it only needs to stay there, within the pixels' range.
int placePixels(float twips) {
    // Clamped before conversion, so the pixel value stays within int range.
    return TwipsToPixels(std::clamp(double(twips), -1e8, 1e8));
}
} // namespace

// Placement moves or reads the main window on one axis in twips, for the settings code.
void frmMain::Placement::setMainLeft(float twips) {
    m_w.move(placePixels(twips), m_w.pos().y());
}
void frmMain::Placement::setMainTop(float twips) {
    m_w.move(m_w.pos().x(), placePixels(twips));
}
float frmMain::Placement::mainLeft() const {
    return float(PixelsToTwips(m_w.pos().x()));
}
float frmMain::Placement::mainTop() const {
    return float(PixelsToTwips(m_w.pos().y()));
}
bool frmMain::Placement::isMinimized() const {
    return m_w.isMinimized();
}
