/*
 * Assembles the editor window: tabbed view ports above, an overview panel below, and in each port
 * a wave panel with scroll bars and a status bar. SetWaveEditor passes the editor down through
 * these layers, which register themselves for its messages. Zoom and scroll commands go from the
 * port to its panel. The selection travels both ways: a finished drag reaches the status bar
 * through OnLoopChanged, and a typed value goes back through EditChanged.
 */
#include "waveeditor/ui/waveviews.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>

#include "foundation/app/inifile.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/qngraphics.h"
#include "waveeditor/ui/wavepanel.h"

// ---- one view -------------------------------------------------------------------

TwaveViewPort::TwaveViewPort(QWidget* Parent) : TDataViewPort(Parent)
{
    setObjectName("waveViewPort");
    SetBorderWidth(2);
    FPanel = new TWaveEditorPanel(this);
    FStatus = new TWavePanelStatus(this);
    FPanel->OnLoopChanged = [this](TWaveEditorPanel*) { LoopChanged(); };
    FStatus->SetPanel(FPanel);
    FYZoomStep = 0;
    // Port and panel each hold a vertical zoom. Both start at 10, replacing what the panel read
    // from its settings, so later steps stay equal.
    SetYZoom(10);
    FPanel->SetYZoom(10);
    ArrangeScrollBars();
}

// The panel is deleted by hand, ahead of Qt's own child cleanup; its destructor saves the settings
// and leaves the editor. The status bar still holds a pointer to it, which SetPanel(nullptr)
// clears.
TwaveViewPort::~TwaveViewPort()
{
    delete FPanel;
    FPanel = nullptr;
    if (FEditor) FEditor->UnregisterView(this);
    if (FStatus) FStatus->SetPanel(nullptr);
}

void TwaveViewPort::SetWaveEditor(TWaveEditor* Editor)
{
    if (FEditor) FEditor->UnregisterView(this);
    FEditor = Editor;
    // The panel must have the editor before Refresh runs, because the status bar reaches the wave
    // through the panel.
    FPanel->SetWaveEditor(Editor);
    if (FEditor) FEditor->RegisterView(this);
    FStatus->Refresh();
    ZoomChanged();
}

void TwaveViewPort::ZoomChanged()
{
    if (FEditor && FEditor->WaveFile().IsOpen()) {
        QScrollBar* h = HorzBar()->ScrollBar();
        const double frames = FEditor->WaveFile().Info().Frames;
        // The last scroll position at which a full window still fits. 100000 frames at zoom 4 show
        // 25000 at a time, so the bar ends at 75000; at zoom 1 the range is 0.
        const Integer max = RoundDoubleToInt(frames - frames / XZoom());
        const Integer pos = h->value();
        h->setRange(0, std::max(max, 0));
        // A page is a thousandth of the range, held between 10 and 32000: 75 for a range of 75000.
        h->setPageStep(std::clamp(RoundDoubleToInt(max * 0.001), 10, 32000));
        h->setValue(pos);
    }
    QScrollBar* v = VertBar()->ScrollBar();
    // Zero lies in the middle, so the drawing can be moved equally far up and down; each call
    // centres it again.
    v->setRange(-4096, 4096);
    v->setValue(0);
}

void TwaveViewPort::ArrangeScrollBars()
{
    TDataViewPort::ArrangeScrollBars();
    // The children may not exist yet when an arrangement is asked for, for instance during
    // construction.
    if (!FPanel || !FStatus) return;
    const Integer b = BorderWidth(), t = BarThickness();
    // Stacks the status bar above the panel and leaves the right and bottom edges to the scroll
    // bars. With a border of 2, a bar thickness of 16 and a port of 400 by 300, both are 370 wide;
    // a status height of 34 puts the panel at y = 40 with a height of 236.
    const Integer sh = std::max(FStatus->StartEdit()->sizeHint().height(), 22) + 12;
    const Integer w = width() - t - 4 * b - 6;
    FStatus->setGeometry(2 * b, 2 * b, w, sh);
    FPanel->setGeometry(2 * b, 2 * b + sh + 2, w, std::max(height() - t - 4 * b - sh - 6, 1));
    update();
}

void TwaveViewPort::HorzScrolled()
{
    // At zoom 1 the whole wave is visible, so the view starts at frame 0 whatever the bar holds.
    FPanel->SetPosition(XZoom() > 1.0f ? HorzBar()->ScrollBar()->value() : 0);
}

// Negated because the panel adds its offset to y: moving the bar down has to move the drawing up.
void TwaveViewPort::VertScrolled() { FPanel->SetYOffset(-VertBar()->ScrollBar()->value()); }

void TwaveViewPort::HorzZoomIn()
{
    // The base class changes the zoom first and the panel takes over the result. Scrolling comes
    // last, so the panel's position fits the new zoom.
    TDataViewPort::HorzZoomIn();
    FPanel->SetXZoom(XZoom());
    HorzScrolled();
}

void TwaveViewPort::HorzZoomOut()
{
    TDataViewPort::HorzZoomOut();
    FPanel->SetXZoom(XZoom());
    HorzScrolled();
}

void TwaveViewPort::VertZoomIn()
{
    SetYZoom(YZoom() * 2.0f);
    FPanel->SetYZoom(YZoom());
}

// Halves the zoom down to a floor of 1.25. From the initial 10 the steps are 5, 2.5 and 1.25.
void TwaveViewPort::VertZoomOut()
{
    SetYZoom(std::max(YZoom() * 0.5f, 1.25f));
    FPanel->SetYZoom(YZoom());
}

// The panel is registered separately and handles its own messages, so this looks after the status
// bar and the scroll ranges. A changed wave may have another length, which affects both.
void TwaveViewPort::WaveMessage(Integer Msg, Integer, Integer)
{
    if (Msg == 1563) {
        update();
        FStatus->update();
        FStatus->raise();
    } else if (Msg == 1564) {
        update();
    } else if (Msg == kWaveMsgChanged) {
        FStatus->Refresh();
        ZoomChanged();
    }
}

void TwaveViewPort::LoopChanged() { FStatus->UpdateValues(); }

// ---- status bar ------------------------------------------------------------------

TWavePanelStatus::TWavePanelStatus(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("WavePanelStatus");
    FStart = new TAudioEdit(this);
    FStart->setObjectName("edtLoopStart");
    FEnd = new TAudioEdit(this);
    FEnd->setObjectName("edtLoopEnd");
    for (TAudioEdit* e : {FStart, FEnd}) {
        e->SetAudioEditKind(aekNormal);
        // The largest 32-bit integer serves as the limit until Refresh sets the wave's frame
        // count.
        e->SetMaxValue(2147483647.0);
        e->Loaded();
    }
    FLabel = new QLabel(this);
    FLabel->setObjectName("lblFormat");
    connect(FStart, &TAudioEdit::OnChange, this, [this] { EditChanged(true); });
    connect(FEnd, &TAudioEdit::OnChange, this, [this] { EditChanged(false); });
}

void TWavePanelStatus::SetPanel(TWaveEditorPanel* Panel)
{
    FPanel = Panel;
    if (FPanel) FPanel->Status = this;
    Refresh();
    // Refresh stops early without an editor; this call still fills in the selection and shows the
    // format as Unknown.
    UpdateValues();
}

void TWavePanelStatus::Refresh()
{
    if (!FPanel || !FPanel->WaveEditor()) return;
    const double frames = FPanel->WaveEditor()->WaveFile().Info().Frames;
    // The limits follow the wave's length and are set before UpdateValues writes the selection
    // into the fields.
    FStart->SetMinValue(0);
    FStart->SetMaxValue(frames);
    FEnd->SetMinValue(0);
    FEnd->SetMaxValue(frames);
    UpdateValues();
    ArrangeControls();
}

void TWavePanelStatus::ArrangeControls()
{
    const int h = std::max(FStart->sizeHint().height(), 22);
    // Both fields are 100 wide with gaps of 6, which places the label at 112 + 100 + 6 = 218.
    FStart->setGeometry(6, 6, 100, h);
    FEnd->setGeometry(112, 6, 100, h);
    FLabel->adjustSize();
    FLabel->move(218, height() / 2 - FLabel->height() / 2 - 1);
}

void TWavePanelStatus::UpdateValues()
{
    if (!FPanel) return;
    FStart->SetValue(FPanel->LoopStart());
    FEnd->SetValue(FPanel->LoopEnd());
    if (FPanel->WaveEditor()) {
        std::string t;
        FormatToText(FPanel->WaveEditor()->WaveFile().Info().Format, t);
        FLabel->setText(QString::fromStdString(t));
    } else {
        FLabel->setText("Unknown");
    }
    FLabel->adjustSize();
}

// Writes the edited end into the panel, then lets NormalizeSelection order the pair and inform the
// editor. The fields are reloaded because the ends may have been swapped: a start of 7000 with an
// end of 5000 shows as 5000 and 7000.
void TWavePanelStatus::EditChanged(bool Start)
{
    if (!FPanel) return;
    if (Start) FPanel->SetLoopStart(FStart->IntValue());
    else FPanel->SetLoopEnd(FEnd->IntValue());
    FPanel->NormalizeSelection();
    UpdateValues();
}

void TWavePanelStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBevelFrame(&p, rect().adjusted(1, 1, -1, -1), RGBColor(0, 0, 0), 0x808080, 0xFFFFFF, 2);
}

void TWavePanelStatus::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ArrangeControls();
}

// ---- view tabs -----------------------------------------------------------------------

TWavePageControl::TWavePageControl(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("WavePageControl");
    FTabs = new QTabBar(this);
    FTabs->setObjectName("tcViews");
    connect(FTabs, &QTabBar::currentChanged, this, [this](int i) { TabChanged(i); });
}

TWavePageControl::~TWavePageControl()
{
    // Deleted here so that the ports and their panels leave the editor before this control does.
    for (TwaveViewPort* v : FViews) delete v;
    FViews.clear();
    if (FEditor) FEditor->UnregisterView(this);
}

void TWavePageControl::SetWaveEditor(TWaveEditor* Editor)
{
    FEditor = Editor;
    if (FEditor) FEditor->RegisterView(this);
    // Creates the first view. FEditor must be set by then, since UpdateViews hands it to the ports
    // it makes.
    SetViewCount(1);
}

void TWavePageControl::SetViewCount(Integer Count)
{
    FViewCount = Count;
    UpdateViews();
}

TwaveViewPort* TWavePageControl::View(Integer Index) const
{
    return Index >= 0 && Index < Integer(FViews.size()) ? FViews[size_t(Index)] : nullptr;
}

// Creates ports until there are FViewCount of them and adds a tab for each. Removing a view is
// left to CloseView.
void TWavePageControl::UpdateViews()
{
    while (Integer(FViews.size()) < FViewCount) {
        auto* v = new TwaveViewPort(this);
        v->setObjectName("waveViewPort" + QString::number(FViews.size() + 1));
        v->SetWaveEditor(FEditor);
        TWaveEditorPanel* p = v->Panel();
        p->SetCanControlViews(true);
        p->OnAddViewRequest = [this](TWaveEditorPanel*) { AddView(); };
        p->OnCloseViewRequest = [this](TWaveEditorPanel* s) { CloseViewRequest(s); };
        // Read before push_back, so the tag is the port's zero-based index.
        p->SetTag(Integer(FViews.size()));
        FViews.push_back(v);
        // QTabBar makes its first tab current and signals it, which would run TabChanged while the
        // view is still being set up.
        FTabs->blockSignals(true);
        FTabs->addTab("View" + QString::number(FViews.size()));
        FTabs->blockSignals(false);
        v->show();
    }
    Arrange();
    const Integer t = FTabs->currentIndex();
    // The ports share one rectangle and a new one is placed on top, so the current view has to be
    // raised again.
    if (t >= 0 && t < FViewCount) FViews[size_t(t)]->raise();
    RenumberTabs();
}

void TWavePageControl::AddView() { SetViewCount(FViewCount + 1); }

// Finds the port by its panel and queues the closing. Qt drops the queued call if this control is
// destroyed first.
void TWavePageControl::CloseViewRequest(TWaveEditorPanel* Sender)
{
    for (Integer i = 0; i < Integer(FViews.size()); ++i)
        if (FViews[size_t(i)]->Panel() == Sender) {
            // The request comes from the panel's own menu: free it once the
            // menu has returned.
            QMetaObject::invokeMethod(this, [this, i] { CloseView(i); }, Qt::QueuedConnection);
            return;
        }
}

// Removes a port together with its tab and reports whether it did. Index 0 is refused, so one view
// remains. Closing index 1 of three while index 2 is active lowers FViewIndex to 1, which is the
// same view in its new place.
bool TWavePageControl::CloseView(Integer Index)
{
    if (Index == 0) {
        ShowErrorMessage("Cannot delete the first view .");
        return false;
    }
    if (Index < 0 || Index >= Integer(FViews.size())) return false;
    delete FViews[size_t(Index)];
    FViews.erase(FViews.begin() + Index);
    FViewCount = Integer(FViews.size());
    if (FViewIndex > 0) --FViewIndex;
    // Removing a tab can change the current one and signal it. The signals stay blocked until
    // FViewIndex and the tab bar agree, and SetViewIndex below then raises the view itself.
    FTabs->blockSignals(true);
    FTabs->removeTab(Index);
    FTabs->setCurrentIndex(FViewIndex);
    FTabs->blockSignals(false);
    // The ports after the removed one have moved down, so their tags are set anew to match their
    // index.
    for (Integer i = 0; i < Integer(FViews.size()); ++i) FViews[size_t(i)]->Panel()->SetTag(i);
    RenumberTabs();
    SetViewIndex(FViewIndex);
    update();
    return true;
}

void TWavePageControl::RenumberTabs()
{
    for (int i = 0; i < FTabs->count(); ++i) FTabs->setTabText(i, "View " + QString::number(i + 1));
}

// Switching views means raising one port above the others that cover the same area. An index
// without a port is stored but raises nothing.
void TWavePageControl::SetViewIndex(Integer Index)
{
    FViewIndex = Index;
    if (TwaveViewPort* v = View(Index)) v->raise();
}

void TWavePageControl::TabChanged(int Index) { SetViewIndex(Index); }

void TWavePageControl::BuildEditMenu(QMenu* Item)
{
    if (TwaveViewPort* v = ActiveView()) v->Panel()->BuildEditMenu(Item);
}

void TWavePageControl::BuildOptionsMenu(QMenu* Item)
{
    if (TwaveViewPort* v = ActiveView()) v->Panel()->BuildOptionsMenu(Item);
}

void TWavePageControl::Arrange()
{
    FTabs->setGeometry(0, 0, width(), 20);
    for (TwaveViewPort* v : FViews) v->setGeometry(0, 20, width(), std::max(height() - 20, 1));
}

void TWavePageControl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Arrange();
}

// ---- page window ----------------------------------------------------------------------

namespace {
std::string WindowIni() { return SystemDir + "VWaveEditor.ini"; }
}  // namespace

TWaveEditorWindow::TWaveEditorWindow(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("WaveEditorWindow");
    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName("Splitter1");
    FSplitter->setHandleWidth(4);
    FSplitter->setChildrenCollapsible(false);
    // QSplitter takes in its children in the order they are created, so the pages become index 0
    // and the overview index 1, as the stretch factors below expect.
    FPages = new TWavePageControl(FSplitter);
    FOverview = new TWaveEditorPanel(FSplitter);
    FOverview->setObjectName("pnlOverview");
    FOverview->SetShowPosition(false);
    FOverview->SetShowLevels(false);
    FOverview->SetShowRecordGraphics(false);
    FOverview->setMinimumHeight(4);
    // Extra height goes to the pages, while the overview keeps the height the user gave it.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(FSplitter);
    LoadPageHeight();
}

TWaveEditorWindow::~TWaveEditorWindow()
{
    // The height is read from the overview, which is deleted along with the splitter, so saving
    // comes first.
    SavePageHeight();
    delete FSplitter;
    if (FEditor) FEditor->UnregisterView(this);
}

void TWaveEditorWindow::SetWaveEditor(TWaveEditor* Editor)
{
    FEditor = Editor;
    if (FEditor) FEditor->RegisterView(this);
    FPages->SetWaveEditor(Editor);
    FOverview->SetWaveEditor(Editor);
}

void TWaveEditorWindow::LoadPageHeight()
{
    TIniFile ini(WindowIni());
    const int h = std::max(ini.ReadInteger("WAVEWND", "PAGEHEIGHT", 20), 4);
    // The window may not have its final size yet. The height is also stored in the overview
    // itself, where the first resizeEvent picks it up.
    FOverview->resize(FOverview->width(), h);
    FSplitter->setSizes({std::max(height() - h, 1), h});
}

void TWaveEditorWindow::SavePageHeight()
{
    TIniFile ini(WindowIni());
    ini.WriteInteger("WAVEWND", "PAGEHEIGHT", FOverview->height());
}

void TWaveEditorWindow::resizeEvent(QResizeEvent* e)
{
    const int h = FOverview->height();
    QWidget::resizeEvent(e);
    // The first resize has no valid old size, so the stored overview height is applied again now
    // that the real window height is known.
    if (e->oldSize().height() <= 0) FSplitter->setSizes({std::max(height() - h, 1), h});
    FOverview->SetXZoom(1);
    // The overview shows the whole wave and scales its trace with the window: a height of 600
    // gives zoom 6. Below 100 the result is less than 1 and SetYZoom raises it to 1.
    FOverview->SetYZoom(Single(height() / 100.0));
}

void TWaveEditorWindow::BuildEditMenu(QMenu* Item) { FPages->BuildEditMenu(Item); }
void TWaveEditorWindow::BuildOptionsMenu(QMenu* Item) { FPages->BuildOptionsMenu(Item); }
