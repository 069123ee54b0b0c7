// The "System Mixers" window: every system mixer as a strip board of
// sliders, switches and selection lists, one tab per mixer and one page per
// destination line, kept in the desktop's notification area while the
// application's mixers setting is on.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/mixers/audiomixer.h"

class QLabel;
class QSocketNotifier;
class QSystemTrayIcon;
class QTabBar;
class QTabWidget;

// Widgets that show a mixer control carry its id in this property; the
// pages, labels and pictures carry kMixerNoControlTag.
inline constexpr const char* kMixerTagProperty = "tag";
inline constexpr int kMixerNoControlTag = -500;

class TSystemMixersControl : public QWidget {
  Q_OBJECT
 public:
  explicit TSystemMixersControl(QWidget* Parent = nullptr);
  ~TSystemMixersControl() override;

  int MXCtrlHeight() const { return FCtrlHeight; }
  void SetMXCtrlHeight(int Value);

  TMixers& Mixers() { return *FMixers; }
  QTabBar* Tabs() const { return FTabs; }
  QTabWidget* Pages() const { return FPages; }
  // The widget showing a control of the selected tab's mixer; nullptr when none.
  QWidget* ControlWidget(Cardinal ControlId) const;
  // Reads one control's value back into its widget (a change made elsewhere).
  void RefreshControl(TMixerHandle Mixer, Cardinal ControlId);
  void RefreshAll();
  // Builds the board now (it builds itself on its first paint otherwise).
  void EnsureBuilt();
  void About();

  // The picture name of a line kind from TMixers::Classify.
  static const char* PictureName(Integer Kind);

 signals:
  void HintChanged(const QString& Hint);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TAudioMixer* SelectedMixer() const;
  void FillTabs();
  void BuildPages();
  void AddControls(QWidget* Page, const TMixerControls& Controls, int& X, int& Y);
  void Apply(QWidget* Widget);
  void WatchMixers();

  std::unique_ptr<TMixers> FMixers;
  QTabBar* FTabs = nullptr;
  QTabWidget* FPages = nullptr;
  std::vector<QSocketNotifier*> FNotifiers;
  int FCtrlHeight = 125;
  bool FBuilt = false;
  bool FApplying = false;
  bool FRefreshing = false;
  bool FDestroying = false;
};

class TAForm_AboutMixers : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_AboutMixers(QWidget* Parent = nullptr);
};

class TAForm_Mixers : public QWidget {
  Q_OBJECT
 public:
  explicit TAForm_Mixers(QWidget* Parent = nullptr);
  ~TAForm_Mixers() override;

  TSystemMixersControl* SystemMixersControl1;
  QLabel* pnlStatus;
  // nullptr where the desktop has no notification area.
  QSystemTrayIcon* TrayIcon() const { return FTray; }
  bool TrayIconRegistered() const { return FTrayRegistered; }
  // What a click on the tray icon does: a double click shows the window,
  // a right click the about box.
  void TrayDoubleClicked();
  void TrayRightClicked();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QSystemTrayIcon* FTray = nullptr;
  bool FTrayRegistered = false;
};

// The single window: made when it does not exist / freed when it does.
void CreateMixersWindow();
void FreeMixersWindow();
TAForm_Mixers* MixersWindow();
