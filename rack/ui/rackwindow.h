// The rack window: every card of one project's rack as a panel on a
// scrolled canvas, the links between them drawn as lines with an arrow
// head in the middle, and the menus that insert cards, act on one card or
// on one link, with buttons that load and save rack configurations.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "foundation/base/qntypes.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackforms.h"
#include "rack/ui/tonecellpanel.h"

class QMenu;
class QScrollArea;
class QSlider;
class QToolButton;
class TAForm_Synth;
class TAForm_ToneCell;

// The canvas the panels sit on; it draws the background and the links.
class TRackPaintBox : public QWidget {
  Q_OBJECT
 public:
  TRackPaintBox(TAForm_Synth* Form, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TAForm_Synth* FForm;
};

class TAForm_Synth : public TRackFormOf<TSequencerMDIForm>, public TToneCellPanelHost {
  Q_OBJECT
 public:
  // Owner is the project window (an MDI frame). With [WINDOW] MDISynth off
  // the window leaves the frame and stands on its own.
  TAForm_Synth(TSynth* Rack, TVornaForm* Owner);
  ~TAForm_Synth() override;

  void InitView() override;
  void OptionsChanged() override;
  void UpdateDisplay() override;
  void RepaintNow() override;

  Integer RackEvent(Integer Code, TToneCell* Card);
  void RepaintPanels();
  void BuildPathMenus();
  // The two VST menus from a scan of the VST folders: instruments and
  // effects as the plug-ins report them.
  void BuildVSTMenus();
  void InsertFromPath(QAction* Item);
  void RefreshMenuStyle() override;
  // Inserts the built-in card the menu item names (its caption, "&"
  // removed) at the insert point; false when the caption is no card.
  bool Reverb11Click(QAction* Item);

  // Panels: one per card of the rack.
  TToneCellPanel* PanelOf(TToneCell* Card) const;
  TToneCellPanel* CreatePanel(TToneCellSlot* Slot);
  void FreePanel(TToneCellSlot* Slot);
  void SyncPanels();
  // Draws the links into the canvas's hit list (as a paint would).
  void DrawLinks(QPainter* Canvas);
  void RebuildLinks();
  void SetCardWindow(TAForm_ToneCell* W) { FCardWindow = W; }

  // The link gain slider over a link's arrow head.
  bool ShowLinkGainSlider(const TLinkHitRecord& Hit);
  QSlider* LinkGainSlider() const { return FLinkSlider; }

  // TToneCellPanelHost.
  TAForm_ToneCell* PanelCardWindow() override { return FCardWindow; }
  QMenu* PanelCardMenu() override { return pmToneCells; }
  void FreeLinkGainSlider() override;
  void UpdateLinkGainSlider() override;
  void SetLinkDragLine(bool On, const QPoint& From, const QPoint& To) override;
  TToneCellPanel* PanelAt(const QPoint& P) override;
  void PanelMoved(TToneCellPanel* Panel) override;
  void RackEdited() override;

  QPoint InsertPoint() const { return FInsertPoint; }
  QPoint LinkPoint() const { return FLinkPoint; }

  // Paint box events.
  void pbSynthPaint(QPainter& P);
  // The environment colour of that facet, and the user's background
  // picture (nullptr when none is set or it could not be decoded).
  static const QImage* BackgroundPicture();
  void pbSynthMouseDown(QMouseEvent* e);

  // Called when the window goes.
  std::function<void(TAForm_Synth*)> OnDestroyed;

  QWidget* pnlSynth;
  QScrollArea* SBSynth;
  TRackPaintBox* pbSynth;
  QWidget* Panel9;
  QToolButton* btnLoadSynthConfig;
  QToolButton* btnSaveSynthConfig;
  QMenu* pmToneCells;
  QMenu* pmSynths;
  QMenu* pmHotSpots;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildMenus();
  void BuildCardMenu();
  void CardMenuAction(const QString& Name, QAction* Item);
  void GrowCanvas();
  TToneCell* MenuCard(QAction* Item) const;

  TSynth* FSynth;
  QPointer<TAForm_ToneCell> FCardWindow;
  QImage FBackground;
  QPoint FInsertPoint{0, 0};
  QPoint FLinkPoint{0, 0};
  bool FLinkDragOn = false;
  QPoint FLinkFrom, FLinkTo;
  QSlider* FLinkSlider = nullptr;
  TLinkHitRecord FSliderHit;
  bool FSliderUpdating = false;
  bool FDrawing = false;
  QMenu* FPathMenus[6] = {};
};
