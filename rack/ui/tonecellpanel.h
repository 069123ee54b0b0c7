// The small box that stands for one card in the rack window: label, LED,
// card-kind picture, input connectors on the left, output connectors on
// the right, and volume and pan sliders along the bottom. Panels are moved
// by dragging, links are dragged from an output connector to another
// panel's input connector, the right button opens the card menu, a click
// makes the card the card window's card and a double click opens the card
// window (or the plug-in editor).
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

#include "foundation/base/qntypes.h"

class QMenu;
class TAForm_ToneCell;
class TSynth;
class TToneCell;
class TToneCellPanel;
class TauTrackBar;

// What a panel needs of the window it sits in (the rack window).
class TToneCellPanelHost {
 public:
  virtual ~TToneCellPanelHost() = default;
  virtual TAForm_ToneCell* PanelCardWindow() = 0;
  virtual QMenu* PanelCardMenu() = 0;
  virtual void FreeLinkGainSlider() = 0;
  virtual void UpdateLinkGainSlider() = 0;
  virtual void RefreshMenuStyle() = 0;
  // The line of a link being dragged, in the panels' parent's coordinates.
  virtual void SetLinkDragLine(bool On, const QPoint& From, const QPoint& To) = 0;
  // The panel under a point of the panels' parent, or nullptr.
  virtual TToneCellPanel* PanelAt(const QPoint& P) = 0;
  // A panel moved or changed size; the links are drawn again.
  virtual void PanelMoved(TToneCellPanel* Panel) = 0;
  // The user changed the rack through a panel (a link, a move, a slider):
  // the project has unsaved changes.
  virtual void RackEdited() {}
};

constexpr Byte kConnectorInput = 1;
constexpr Byte kConnectorOutput = 0;

struct TConnectorRecord {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Byte Side = kConnectorOutput;
  Integer PortIndex = 0;
};

class TToneCellPanel : public QWidget {
  Q_OBJECT
 public:
  TToneCellPanel(QWidget* Parent, TSynth* Rack, TToneCell* Card, TToneCellPanelHost* Host);
  ~TToneCellPanel() override;

  TToneCell* Card() const { return FCard; }
  TSynth* Rack() const { return FRack; }
  // The card is about to go: the panel forgets it and does nothing more.
  void DetachCard();

  virtual void Refresh();
  virtual void Changed();
  virtual void ParameterSetByController(Integer Index);
  virtual void LinksChanged();
  virtual void CardReloaded();
  virtual void BankReloaded();

  void MakeCurrent();
  void ShowCardWindow();
  void SlidersFollowCard();
  // Where a link line meets a connector, in the parent's coordinates.
  QPoint ConnectorPoint(Integer PortIndex, Byte Side) const;
  // The connector strictly containing the point (panel coordinates).
  const TConnectorRecord* ConnectorAt(Integer X, Integer Y) const;
  const std::vector<TConnectorRecord>& Connectors() const { return FConnectors; }
  // Lays the panel out as a paint would (size and connectors) without
  // drawing on the screen.
  void UpdateBounds();

  Integer RememberedScroll() const { return FRememberedScroll; }
  void SetRememberedScroll(Integer V) { FRememberedScroll = V; }
  bool SlidersLive() const { return FSlidersLive; }
  TauTrackBar* VolumeSlider() const { return FVolume; }
  TauTrackBar* PanSlider() const { return FPan; }
  // The LED shown by the last paint (80 silver, 81 yellow, 82 black).
  Integer LedShown() const { return FLedShown; }
  // The whole panel as the last paint drew it.
  const QImage& Offscreen() const { return FOffscreen; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PaintInto(QImage& Image, bool Draw);
  void PrepareCardMenu(const QPoint& GlobalPos);
  void VolumeChanged(int Position);
  void PanChanged(int Position);
  void PlaceSliders();
  QString CardHint() const;

  TSynth* FRack;
  TToneCell* FCard;
  TToneCellPanelHost* FHost;
  std::vector<TConnectorRecord> FConnectors;
  QRect FTitleRect;
  QPoint FDragStart;
  bool FPressed = false;
  bool FMoved = false;
  bool FLinkDrag = false;
  bool FClickPending = false;
  TConnectorRecord FLinkStart;
  Integer FRememberedScroll = 0;
  bool FSlidersLive = false;
  QImage FOffscreen;
  TauTrackBar* FVolume;
  TauTrackBar* FPan;
  Integer FLedShown = 80;
};
