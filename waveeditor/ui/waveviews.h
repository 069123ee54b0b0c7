// The controls that arrange the wave panels of one page: a zoomable,
// scrollable view (status bar over a panel, zoom scroll bars along the
// bottom and the right), the status bar with the selection edits and the
// format, the tab strip of a file's views, and the page window (the view
// tabs above a splitter and a whole-file overview strip).
#pragma once

#include <QWidget>
#include <vector>

#include "foundation/ui/controls/viewports.h"
#include "waveeditor/editor/waveeditor.h"

// Forward declarations are enough here because the header only stores and passes pointers to these
// classes. Code that calls through the pointers must include the full definitions.
class QLabel;
class QMenu;
class QSplitter;
class QTabBar;
class TAudioEdit;
class TWaveEditorPanel;
class TWavePanelStatus;

// The widget base has to stay first in the list: Qt's moc requires the QObject-derived base to
// precede the others.
class TwaveViewPort : public TDataViewPort, public TWaveView {
    Q_OBJECT
public:
    explicit TwaveViewPort(QWidget* Parent = nullptr);
    ~TwaveViewPort() override;

    TWaveEditor* WaveEditor() const { return FEditor; }
    void SetWaveEditor(TWaveEditor* Editor);
    TWaveEditorPanel* Panel() const { return FPanel; }
    TWavePanelStatus* Status() const { return FStatus; }

    void ZoomChanged() override;
    void ArrangeScrollBars() override;
    void HorzScrolled() override;
    void VertScrolled() override;
    void HorzZoomIn() override;
    void HorzZoomOut() override;
    void VertZoomOut() override;
    void VertZoomIn() override;
    void WaveMessage(Integer Msg, Integer WParam, Integer LParam) override;
    void LoopChanged();

private:
    // Null until an editor is set, so WaveEditor() can return null and callers must allow for it.
    TWaveEditor* FEditor = nullptr;
    TWaveEditorPanel* FPanel = nullptr;
    TWavePanelStatus* FStatus = nullptr;
};

class TWavePanelStatus : public QWidget {
    Q_OBJECT
public:
    explicit TWavePanelStatus(QWidget* Parent = nullptr);
    void SetPanel(TWaveEditorPanel* Panel);
    void Refresh();
    void ArrangeControls();
    void UpdateValues();
    TAudioEdit* StartEdit() const { return FStart; }
    TAudioEdit* EndEdit() const { return FEnd; }
    QLabel* FormatLabel() const { return FLabel; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void EditChanged(bool Start);
    TWaveEditorPanel* FPanel = nullptr;
    // Unlike FPanel, these three pointers have no default value, so the constructor must assign
    // them before an accessor, paint or resize reads them.
    TAudioEdit* FStart;
    TAudioEdit* FEnd;
    QLabel* FLabel;
};

class TWavePageControl : public QWidget, public TWaveView {
    Q_OBJECT
public:
    explicit TWavePageControl(QWidget* Parent = nullptr);
    ~TWavePageControl() override;

    TWaveEditor* WaveEditor() const { return FEditor; }
    void SetWaveEditor(TWaveEditor* Editor);
    Integer ViewCount() const { return FViewCount; }
    void SetViewCount(Integer Count);
    Integer ViewIndex() const { return FViewIndex; }
    void SetViewIndex(Integer Index);
    void UpdateViews();
    void AddView();
    // The request names a view by its panel, while CloseView takes a position in the list.
    void CloseViewRequest(TWaveEditorPanel* Sender);
    bool CloseView(Integer Index);
    void RenumberTabs();
    TwaveViewPort* View(Integer Index) const;
    // Looked up from FViewIndex on each call rather than cached, so the result follows the index.
    // Fetch it again after views are added, closed or switched.
    TwaveViewPort* ActiveView() const { return View(FViewIndex); }
    QTabBar* Tabs() const { return FTabs; }
    void BuildEditMenu(QMenu* Item);
    void BuildOptionsMenu(QMenu* Item);
    // Messages sent to the page control itself are dropped, whereas TwaveViewPort has its own
    // handler.
    void WaveMessage(Integer, Integer, Integer) override {}

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // QTabBar reports its current tab as an int, with -1 when there is none, and its signal also
    // fires when code changes the tab.
    void TabChanged(int Index);
    void Arrange();
    TWaveEditor* FEditor = nullptr;
    // Stored apart from FViews.size(), so changing one does not change the other. Both start at
    // zero, as does FViewIndex, so index 0 alone does not prove that a view exists.
    Integer FViewCount = 0;
    Integer FViewIndex = 0;
    QTabBar* FTabs;
    // Raw pointers: erasing an entry does not delete the widget.
    std::vector<TwaveViewPort*> FViews;
};

class TWaveEditorWindow : public QWidget, public TWaveView {
    Q_OBJECT
public:
    explicit TWaveEditorWindow(QWidget* Parent = nullptr);
    ~TWaveEditorWindow() override;

    TWaveEditor* WaveEditor() const { return FEditor; }
    void SetWaveEditor(TWaveEditor* Editor);
    TWavePageControl* PageControl() const { return FPages; }
    TWaveEditorPanel* Overview() const { return FOverview; }
    void LoadPageHeight();
    void SavePageHeight();
    void BuildEditMenu(QMenu* Item);
    void BuildOptionsMenu(QMenu* Item);
    void WaveMessage(Integer, Integer, Integer) override {}

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The window, the page control and each view port hold their own editor pointer, so assigning
    // this one alone leaves the others unchanged.
    TWaveEditor* FEditor = nullptr;
    QSplitter* FSplitter;
    TWavePageControl* FPages;
    TWaveEditorPanel* FOverview;
};
