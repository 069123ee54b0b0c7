// The project window's command table against the window built from it: each
// row's action sits in its menu with its caption, shortcut and name, the
// menus read as the user knows them, and nothing in the menus or among the
// bound commands comes from outside the table.
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <map>
#include <set>

#include "projectwindow_testutil.h"
#include "sequencer/song/songsettings.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/project/projectcommands.h"
#include "studio/ui/projectwindowfactory.h"

namespace {

using K = TCommandRowKind;

// A menu of the window by the table's path: a top menu's title, or a
// context menu's object name, then the submenus' titles.
QMenu* MenuByPath(TAForm_Main* win, const std::string& path) {
  QStringList parts = QString::fromStdString(path).split('/');
  QMenu* m = win->findChild<QMenu*>(parts.front(), Qt::FindDirectChildrenOnly);
  QList<QAction*> items = win->menuBar()->actions();
  if (!m) {
    for (QAction* a : items)
      if (a->menu() && a->menu()->title() == parts.front()) m = a->menu();
  }
  for (int i = 1; m && i < parts.size(); ++i) {
    QMenu* next = nullptr;
    for (QAction* a : m->actions())
      if (a->menu() && a->menu()->title() == parts[i]) next = a->menu();
    m = next;
  }
  return m;
}

// A menu as a line: captions joined by '|', '-' for a separator and a
// submenu as its title with its items in brackets.
QString Outline(QMenu* m) {
  QStringList items;
  for (QAction* a : m->actions()) {
    if (a->isSeparator())
      items << "-";
    else if (a->menu())
      items << a->text() + "[" + Outline(a->menu()) + "]";
    else
      items << a->text();
  }
  return items.join('|');
}

// The menus' items that no row of the table made: actions not named by a
// row and submenus not titled by one. The lists the window fills in itself
// (the song history, the projects) are left out.
std::vector<std::string> StrayMenuItems(TAForm_Main* win) {
  std::set<QString> ids, titles;
  for (const TProjectCommandRow& r : ProjectCommandTable()) {
    if (r.Kind == K::Action) ids.insert(r.Id);
    if (r.Kind == K::Menu || r.Kind == K::List || r.Kind == K::Mirror) titles.insert(r.Caption);
  }
  std::vector<std::string> stray;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      if (QMenu* sub = a->menu()) {
        if (!titles.count(sub->title())) stray.push_back(sub->title().toStdString());
        if (sub->objectName() != "miReopen" && sub->objectName() != "miProjects") walk(sub);
      } else if (!ids.count(a->objectName()) || win->Action(a->objectName().toStdString().c_str()) != a) {
        stray.push_back((a->objectName() + " " + a->text()).toStdString());
      }
    }
  };
  for (QAction* a : win->menuBar()->actions())
    if (a->menu()) walk(a->menu());
  for (const char* context : {"pmSequence", "pmTrackEditor"}) walk(win->findChild<QMenu*>(context));
  return stray;
}

}  // namespace

TEST(ProjectCommandTable, NoTwoRowsShareANameOrAKey) {
  std::map<std::string, int> names;
  std::map<int, std::string> keys;
  for (const TProjectCommandRow& r : ProjectCommandTable()) {
    if (r.Kind != K::Action && r.Kind != K::Command) continue;
    EXPECT_EQ(++names[r.Id], 1) << r.Id;
    if (r.Shortcut) {
      auto [it, fresh] = keys.emplace(r.Shortcut, r.Id);
      EXPECT_TRUE(fresh) << r.Id << " and " << it->second;
    }
  }
  EXPECT_EQ(FindProjectCommand("actCut")->Shortcut, int(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(FindProjectCommand("actNoSuchCommand"), nullptr);
}

TEST_F(ProjectWindowTest, EveryRowIsAnActionInItsMenuWithItsCaptionKeyAndName) {
  for (const TProjectCommandRow& r : ProjectCommandTable()) {
    SCOPED_TRACE(r.Id);
    if (r.Kind == K::Action) {
      QAction* a = win->Action(r.Id);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->objectName(), r.Id);
      EXPECT_EQ(a->text(), r.Caption);
      EXPECT_EQ(a->statusTip(), r.Hint);
      EXPECT_EQ(a->shortcut(), QKeySequence(r.Shortcut));
      EXPECT_EQ(a->isVisible(), !(r.Flags & cfHidden));
      EXPECT_EQ(a->isCheckable(), (r.Flags & cfCheckable) != 0);
    }
    if ((r.Kind == K::Action || r.Kind == K::Place) && *r.Menu) {
      QMenu* m = MenuByPath(win, r.Menu);
      ASSERT_NE(m, nullptr) << r.Menu;
      EXPECT_TRUE(m->actions().contains(win->Action(r.Id))) << r.Menu;
    }
    if (r.Kind == K::Menu || (r.Kind == K::List && *r.Caption)) {
      QMenu* m = MenuByPath(win, *r.Caption ? (*r.Menu ? std::string(r.Menu) + "/" + r.Caption : r.Caption) : r.Id);
      ASSERT_NE(m, nullptr) << r.Caption;
      if (*r.Id) EXPECT_EQ(m->objectName(), r.Id);
    }
  }
  // An action without a handler stays disabled and says why.
  EXPECT_FALSE(win->Action("actFileClose")->isEnabled());
  EXPECT_EQ(win->Action("actFileClose")->property("disabledReason").toString(),
            "Projects are closed from the main window .");
}

TEST_F(ProjectWindowTest, TheMenusListTheirItemsInTheirOrder) {
  std::map<QString, QString> expected = {
      {"&File",
       "New|Open|Save|Save As ...|Reopen[]|Import[Midi File]|Export[To Audio File]|&Print...|P&rint Setup...|-|Exit"},
      {"&Edit",
       "Undo|Redo|Clear Undos|-|Cut|Cut Limited|Copy|Copy Limited|Paste|Paste To One Track|Delete Selection|"
       "&Create[Random Sequence|Harmony|Controllers For Notes]|"
       "Function[Transpose|Scale Velocities|Quantize|Rhythm Quantize|Randomize|Timeshift|Length Percentage|"
       "Length Fixed|Interpolate|Thin data|Force To Key|&Format Durations[Fill Between Times|Random Between Times]]"},
      {"&View",
       "Sequencer|Sampler|Synth|Track Editor|Transport|Main|Projects[]|Audio Repository|Event Table|Markers|"
       "Meter Key|Metronome|SysX|Tempos|Globals|SoundFonts|CPU Monitor"},
      {"Transport",
       "Record|Play|Rewind To Start|Rewind|Fast Forward|Stop|Pause|Reset|Enable Audio In|Loop On|Active Meter Key"},
      {"Options", "Project[Info|Options|Timebase]|Synth Options|Reset Editing Parameters"},
      {"Window", "Arrange Icons|Cascade|Close|Minimize All|Tile Horizontal|Tile Vertical"},
      {"Tools", "Keyboard|Beat Calculator"},
      {"&Help", "Contents|Contact|Homepage|About..."},
  };
  QStringList order;
  for (QAction* a : win->menuBar()->actions()) {
    order << a->text();
    auto it = expected.find(a->text());
    ASSERT_NE(it, expected.end()) << a->text().toStdString();
    // Undo's caption follows the history; the table's is "Undo".
    QString outline = Outline(a->menu()).replace("Nothing to undo", "Undo").replace("Clear Undos ( 0 )", "Clear Undos");
    EXPECT_EQ(outline.toStdString(), it->second.toStdString());
  }
  EXPECT_EQ(order.join(',').toStdString(), "&File,&Edit,&View,Transport,Options,Window,Tools,&Help");
  const QString edit =
      "&Edit[Undo|Redo|Clear Undos|-|Cut|Cut Limited|Copy|Copy Limited|Paste|Paste To One Track|"
      "Delete Selection]|&Create[Random Sequence|Harmony|Controllers For Notes]|"
      "Function[" +
      expected["&Edit"].section("Function[", 1);
  auto context = [this](const char* name) {
    return Outline(win->findChild<QMenu*>(name))
        .replace("Nothing to undo", "Undo")
        .replace("Clear Undos ( 0 )", "Clear Undos");
  };
  EXPECT_EQ(context("pmSequence").toStdString(),
            ("Track Editor|New Track Editor|Event Table|" + edit + "|New Note Duration To Resolution").toStdString());
  EXPECT_EQ(
      context("pmTrackEditor").toStdString(),
      ("Event Table|Track[Solo|Mute|Mute All|Un-Mute All]|" + edit + "|New Note Duration To Resolution").toStdString());
}

TEST_F(ProjectWindowTest, CommandsTriggeredByNameDoWhatTheySay) {
  Open();
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  seq->Tracks()->SetCurrentTrack(1);
  seq->EditParams().FixedLength = 77;
  win->findChild<QDockWidget*>("pnlTransport")->hide();
  struct {
    const char* Name;
    std::function<bool()> Done;
  } cases[] = {
      {"actViewTransport", [this] { return win->findChild<QDockWidget*>("pnlTransport")->isVisible(); }},
      {"Mute1", [t] { return t->Mute() != 0; }},
      {"ResetEditingParameters1", [this] { return seq->EditParams().FixedLength == TSongEditParams().FixedLength; }},
      {"actLoop", [this] { return seq->LoopOn(); }},
      {"Exit1", [this] { return !win->isVisible(); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QAction* a = win->Action(c.Name);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(c.Done());
    a->trigger();
    PumpEvents();
    EXPECT_TRUE(c.Done());
    EXPECT_EQ(win->LastAction(), c.Name);
  }
}

// A project window as the project list makes it, with every command its
// set-up binds.
TEST_F(ProjectWindowTest, AProjectsWindowHasOnlyTheTablesMenuItemsAndCommands) {
  ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  InstallProjectWindowFactory();
  {
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    ASSERT_NE(project, nullptr);
    auto* full = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(StrayMenuItems(full), std::vector<std::string>{});
    const std::vector<std::string> bound = full->BoundCommands();
    for (const std::string& name : bound) EXPECT_NE(FindProjectCommand(name.c_str()), nullptr) << name;
    // Each step of the set-up bound the rows the table gives it (the
    // project settings command only where its dialog is installed).
    for (const TProjectCommandRow& r : ProjectCommandTable()) {
      if (r.Binder == TCommandBinder::None || r.Binder == TCommandBinder::Window) continue;
      EXPECT_NE(std::find(bound.begin(), bound.end(), r.Id), bound.end()) << r.Id;
    }
    // Every action that waits for its command has it, and then gives no
    // reason for being disabled, or says why not.
    for (const TProjectCommandRow& r : ProjectCommandTable()) {
      if (r.Kind != K::Action || !(r.Flags & cfBound)) continue;
      QAction* a = full->Action(r.Id);
      const bool saysWhy = !a->property("disabledReason").toString().isEmpty();
      EXPECT_NE(a->isEnabled(), saysWhy) << r.Id;
    }
    // An item added to a menu by any other code is found.
    QAction* extra = full->findChild<QMenu*>("miTools")->addAction("Extra");
    extra->setObjectName("actExtra");
    EXPECT_EQ(StrayMenuItems(full), std::vector<std::string>{"actExtra Extra"});
    list.CloseAll();
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
}
