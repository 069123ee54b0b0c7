// The control that draws one view of a wave document: the waveform of the
// visible frames with a level scale, a frame ruler and grid, the play
// position and the selection (or the recording screen while its page
// records). It holds the view's selection, lets the user make and move it
// with the mouse, sets the play position with a click below the waveform,
// and builds the Edit and Options menus of the wave editor.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "waveeditor/editor/wavecolumns.h"
#include "waveeditor/editor/waveeditor.h"

class QMenu;
class TWavePanelStatus;

class TWaveEditorPanel : public QWidget, public TWaveView {
    Q_OBJECT
public:
    explicit TWaveEditorPanel(QWidget* Parent = nullptr);
    ~TWaveEditorPanel() override;

    TWaveEditor* WaveEditor() const { return FEditor; }
    void SetWaveEditor(TWaveEditor* Editor);
    Integer Position() const { return FPosition; }
    void SetPosition(Integer Value);
    Integer YOffset() const { return FYOffset; }
    void SetYOffset(Integer Value);
    TWaveDrawStyle DrawStyle() const { return FDrawStyle; }
    void SetDrawStyle(TWaveDrawStyle Value);
    Integer VertGridLines() const { return FVertGridLines; }
    void SetVertGridLines(Integer Value);
    Byte WaveWidth() const { return FWaveWidth; }
    void SetWaveWidth(Byte Value);
    Integer LoopStart() const { return FLoopStart; }
    Integer LoopEnd() const { return FLoopEnd; }
    void SetLoopStart(Integer Value);
    void SetLoopEnd(Integer Value);
    bool ShowPosition() const { return FShowPosition; }
    void SetShowPosition(bool Value);
    bool ShowLevels() const { return FShowLevels; }
    void SetShowLevels(bool Value);
    bool CanControlViews() const { return FCanControlViews; }
    void SetCanControlViews(bool Value) { FCanControlViews = Value; }
    bool ShowRecordGraphics() const { return FShowRecordGraphics; }
    void SetShowRecordGraphics(bool Value) { FShowRecordGraphics = Value; }
    Integer Tag() const { return FTag; }
    void SetTag(Integer Value) { FTag = Value; }
    Integer BorderWidth() const { return FBorderWidth; }

    std::function<void(TWaveEditorPanel*)> OnAddViewRequest;
    std::function<void(TWaveEditorPanel*)> OnCloseViewRequest;
    std::function<void(TWaveEditorPanel*)> OnLoopChanged;

    Single XZoom() const { return FXZoom; }
    Single YZoom() const { return FYZoom; }
    void SetXZoom(Single Zoom);
    void SetYZoom(Single Zoom);
    void Recalculate();
    void RecalculateAndRepaint();
    Integer XToFrame(Integer X) const;
    Integer FrameToX(double Frame) const;
    Integer LoopStartX() const;
    Integer LoopEndX() const;
    void SelectAll();
    void NormalizeSelection();
    void SaveGraphic();
    void LoadSettings();
    void SaveSettings();

    // Visible frames and the mapping (0 without an editor).
    Integer VisibleFrames() const { return FN; }
    double PixelsPerFrame() const { return FPixelsPerFrame; }
    double FramesPerPixel() const { return FFramesPerPixel; }
    bool PeakMode() const { return FPeakMode; }
    const QRect& WaveRect() const { return FWaveRect; }
    const QRect& LevelRect() const { return FLevelRect; }
    const QRect& RulerRect() const { return FRulerRect; }
    // The picture the last paint made.
    const QImage& Bitmap() const { return FBitmap; }

    // ---- menus (built every time they open)
    void BuildPopupMenu();
    void BuildEditMenu(QMenu* Item);
    void BuildOptionsMenu(QMenu* Item);
    QMenu* ContextMenu() const { return FPopup; }
    void EnableForEditing(QAction* Item) const;

    void WaveMessage(Integer Msg, Integer WParam, Integer LParam) override;
    // Draws the whole control into the off-screen bitmap.
    void DrawWave();

    TWavePanelStatus* Status = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void UpdateLayout();
    void UpdateScale();
    void UpdateSelectionRegion() {}
    void BuildColumns();
    void DrawRecording(QPainter& P);
    void DrawLevelScale(QPainter& P, const QRect& Level, const QRect& Wave, Integer Dx, Integer Centre, double S);
    void DrawChannel(QPainter& P, const std::vector<TWaveColumn>& Cols, Integer Centre, double S);
    Integer MouseFrame(Integer X) const { return XToFrame(X + FWaveRect.left()); }
    TWaveFile* File() const { return FEditor ? &FEditor->WaveFile() : nullptr; }

    TWaveEditor* FEditor = nullptr;
    Integer FPosition = 0;
    Integer FYOffset = 0;
    TWaveDrawStyle FDrawStyle = dsLines;
    Integer FVertGridLines = 8;
    Byte FWaveWidth = 1;
    Integer FLoopStart = 0, FLoopEnd = 0;
    bool FShowPosition = true;
    bool FShowLevels = true;
    bool FCanControlViews = false;
    bool FShowRecordGraphics = true;
    Integer FTag = 0;
    Integer FBorderWidth = 1;
    Single FXZoom = 1.0f, FYZoom = 10.0f;
    Integer FN = 0;
    double FPixelsPerFrame = 0, FFramesPerPixel = 0;
    QRect FWaveRect, FLevelRect, FRulerRect;
    std::vector<TWaveColumn> FLeft, FRight;
    bool FPeakMode = false;
    bool FStale = true;
    QImage FBitmap;
    bool FDragging = false, FDragStart = false, FDragEnd = false, FMoving = false, FMoved = false;
    Integer FOffset1 = 0, FOffset2 = 0;
    Single FPhase = 0, FPhaseSpeed = 0.2f;
    Integer FFrameCounter = 0;
    QMenu* FPopup;
};
