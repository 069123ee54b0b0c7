// The wave panel's menus: its context menu and the Edit and Options menus
// the window fills with them. They are built every time they open, so
// enabled items and check marks show the state of that moment.
#include <QAction>
#include <QMenu>

#include "foundation/ui/controls/qngraphics.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/wavepanel.h"

namespace {

// Builds an object name from a caption by keeping its letters and digits and appending 1: "Save
// Graphic" gives "SaveGraphic1" and "Linear ( 2 - point )" gives "Linear2point1". Equal captions
// give equal names, as with "Insert" under both Paste and Record Mode, so a search by name has to
// start from the right submenu.
QString NameOf(const QString& Caption)
{
    QString n;
    for (QChar c : Caption)
        if (c.isLetterOrNumber()) n += c;
    return n + "1";
}

// The action is owned by Menu and comes back unconnected; the caller attaches the handler. The
// hint serves as both status tip and tool tip.
QAction* Item(QMenu* Menu, const QString& Caption, const QString& Hint = QString())
{
    QAction* a = Menu->addAction(Caption);
    a->setObjectName(NameOf(Caption));
    a->setStatusTip(Hint);
    a->setToolTip(Hint);
    return a;
}

// The submenu and its menuAction carry the same object name, so a lookup has to ask for the type
// it wants. Enabling or greying a submenu is done through the menuAction.
QMenu* Sub(QMenu* Menu, const QString& Caption, const QString& Hint = QString())
{
    QMenu* m = Menu->addMenu(Caption);
    m->setObjectName(NameOf(Caption));
    m->menuAction()->setObjectName(NameOf(Caption));
    m->menuAction()->setStatusTip(Hint);
    return m;
}

// Being checkable comes first, because an action shows no check mark without it. No action group
// ties the choices of a submenu together; the marks are right because each build reads the current
// state again.
void Check(QAction* A, bool On)
{
    A->setCheckable(true);
    A->setChecked(On);
}

}  // namespace

// Without an editor the item is greyed as well. The result holds for the moment of building, so
// the editing handlers ask CanEdit again when they run.
void TWaveEditorPanel::EnableForEditing(QAction* Item) const { Item->setEnabled(FEditor && FEditor->CanEdit()); }

void TWaveEditorPanel::BuildPopupMenu()
{
    // The same popup is filled again on each build; without the clear its entries would pile up.
    FPopup->clear();
    BuildEditMenu(Sub(FPopup, "Edit"));
    BuildOptionsMenu(Sub(FPopup, "Options"));
    connect(Item(FPopup, "Save Graphic"), &QAction::triggered, this, [this] { SaveGraphic(); });
    if (FCanControlViews) {
        connect(Item(FPopup, "Add View", "Create a second view of the wavefile ."), &QAction::triggered, this, [this] {
            if (OnAddViewRequest) OnAddViewRequest(this);
        });
        // A panel whose tag is 0 gets Add View but no Close View.
        if (FTag > 0)
            connect(Item(FPopup, "Close View", "Close the active view"), &QAction::triggered, this, [this] {
                if (OnCloseViewRequest) OnCloseViewRequest(this);
            });
    }
}

// Fills Menu with the editing commands. Most go through the local add, which names, greys and
// guards them in one place; the Insert Silence entries and Select All are connected by hand
// because they differ from that pattern.
void TWaveEditorPanel::BuildEditMenu(QMenu* Menu)
{
    // Evaluated when a command runs, not when the menu is built: the handlers copy this closure,
    // which holds just the panel pointer, so they see the selection as it is at the click.
    auto start = [this] { return Cardinal(FLoopStart); };
    auto end = [this] { return Cardinal(FLoopEnd); };
    // The scale dialog is told how many channels the file has; 1 stands in when there is no
    // editor.
    auto channels = [this] { return Byte(FEditor ? FEditor->WaveFile().Info().Format.nChannels : 1); };
    // Captures by reference, Menu included, so it adds to whatever Menu points to at the call.
    // That is fine because add is used only while this method runs; the handler it connects keeps
    // its own copy of Run.
    auto add = [&](const QString& Caption, const QString& Hint, std::function<void()> Run,
                   QKeySequence Key = QKeySequence()) {
        QAction* a = Item(Menu, Caption, Hint);
        if (!Key.isEmpty()) a->setShortcut(Key);
        EnableForEditing(a);
        // Tests again at the click, since the editor or its state may have changed while the menu
        // was open. The Run bodies rely on this test and use FEditor without one of their own.
        connect(a, &QAction::triggered, this, [this, Run] {
            if (FEditor && FEditor->CanEdit()) Run();
        });
        return a;
    };
    add("Cut", "Cut selected region to clipboard", [=, this] { FEditor->CutRange(start(), end()); },
        QKeySequence("Ctrl+X"));
    add("Copy", "Copy selected region to clipboard", [=, this] { FEditor->CopyRange(start(), end()); },
        QKeySequence("Ctrl+C"));
    QMenu* paste = Sub(Menu, "Paste", "Paste from clipboard");
    EnableForEditing(paste->menuAction());
    {
        // Pointing Menu at the submenu makes add put the next three items there. It must be set
        // back afterwards, or Delete and everything after it would land under Paste.
        QMenu* saved = Menu;
        Menu = paste;
        // The second argument is the paste mode: 0 inserts, 1 replaces, 2 mixes, the same numbers
        // the Record Mode menu uses. Only the start of the selection is passed, not its end.
        add("Insert", "Insert the clipboard data at the current position", [=, this] { FEditor->Paste(start(), 0); },
            QKeySequence("Ctrl+V"));
        add("Mix", "Mix the clipboard data with the data in the file", [=, this] { FEditor->Paste(start(), 2); });
        add("Replace", "Replace file data with data in the clipboard", [=, this] { FEditor->Paste(start(), 1); });
        Menu = saved;
    }
    add("Delete", "Delete selected region", [=, this] { FEditor->DeleteRange(start(), end()); },
        QKeySequence(Qt::Key_Delete));
    Menu->addSeparator();
    add("Convert Format", "Convert File Format", [this] { FEditor->ConvertFormat(); });
    Menu->addSeparator();
    add("Add noise", "Add noise to selected region", [=, this] {
        Single l, r;
        Byte choice;
        // The second argument tells the dialog which command it serves: 0 for Quantize, 1 for
        // Scale, 2 for Add noise. l and r start without a value, so the order of the && matters:
        // they are used only after the dialog has returned true.
        if (RunScaleDialog(channels(), 2, l, r, choice) && FEditor->AddNoise(start(), end(), l, r)) update();
    });
    add("Crop To Selection", "Delete everything except the selection", [=, this] {
        if (FEditor->CropRange(start(), end())) {
            // The old selection was measured in the longer file, so it is replaced by one over
            // what is left before the repaint.
            SelectAll();
            update();
        }
    });
    add("Fade", "Apply Fade to selected region", [=, this] {
        if (FEditor->FadeRange(start(), end())) update();
    });
    QMenu* silence = Sub(Menu, "Insert Silence");
    EnableForEditing(silence->menuAction());
    {
        // Built with Item instead of add, so the CanEdit test is written out in both handlers. The
        // last argument of InsertSilence chooses the side: true for before the selection, false
        // for after it.
        QAction* a = Item(silence, "Before", "Move selection up and fill empty space with zeroes");
        connect(a, &QAction::triggered, this, [=, this] {
            if (FEditor && FEditor->CanEdit()) FEditor->InsertSilence(start(), end(), true);
        });
        a = Item(silence, "After", "Insert silence equal to current selection length after selection");
        connect(a, &QAction::triggered, this, [=, this] {
            if (FEditor && FEditor->CanEdit()) FEditor->InsertSilence(start(), end(), false);
        });
    }
    add("Invert", "Invert selected region", [=, this] { FEditor->InvertRange(start(), end()); });
    add("Normalize",
        "Normalize selected region - Convert amplitude to maximum for bit depth . (Best when whole wave is selected)",
        [=, this] {
            if (FEditor->NormalizeRange(start(), end())) update();
        });
    add("Quantize", "Quantize amplitudes of selected region", [=, this] {
        Single l, r;
        Byte choice;
        if (RunScaleDialog(channels(), 0, l, r, choice) && FEditor->QuantizeRange(start(), end(), l, r)) update();
    });
    add("Reverse", "Reverse selected region", [=, this] {
        if (FEditor->ReverseRange(start(), end())) update();
    });
    add("Scale", "Scale amplitudes of selected region", [=, this] {
        Single l, r;
        Byte choice;
        if (RunScaleDialog(channels(), 1, l, r, choice) && FEditor->ScaleRange(start(), end(), l, r))
            RecalculateAndRepaint();
    });
    // Greyed together with the editing commands, but its handler makes no CanEdit test of its own.
    QAction* all = Item(Menu, "Select All");
    EnableForEditing(all);
    connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    add("Silence", "Silence selected region", [=, this] { FEditor->SilenceRange(start(), end()); });
    add("Trim", "Trims Leading And Trailing silence from file", [this] {
        if (FEditor->TrimSilence()) update();
    });
    add("Mark Loop", "Marks selection loop as play loop for file", [this] { FEditor->MarkLoop(); });
}

// The marks come from three places: the loop mode from the editor, draw style and wave width from
// the panel, the rest from the global VWaveOptions. With no options object those items are simply
// unchecked.
void TWaveEditorPanel::BuildOptionsMenu(QMenu* Menu)
{
    // Used for the check marks during the build only. The handlers go back to VWaveOptions and
    // test it, so they don't hold a pointer that may be stale by the time of the click.
    TVWaveOptions* o = VWaveOptions.get();
    QMenu* audio = Sub(Menu, "Audio");
    QMenu* playback = Sub(audio, "Playback");
    struct TChoice {
        const char* Caption;
        const char* Hint;
        Integer Tag;
    };
    // The tags are the numeric values of TWaveLoopMode and don't follow the menu order: Normal 0,
    // Looped 2, Loop Once 1. Both the check mark and the cast in the handler depend on them, so a
    // renumbered enum needs new tags here.
    for (const TChoice& c : {TChoice{"Normal",
                                     "Playback commences from play position and continues until stopped or end of "
                                     "file is reached .",
                                     0},
                             TChoice{"Looped", "Selection is looped continously .", 2},
                             TChoice{"Loop Once", "The selection will be played once .", 1}}) {
        QAction* a = Item(playback, c.Caption, c.Hint);
        a->setData(c.Tag);
        Check(a, FEditor && Integer(FEditor->LoopMode()) == c.Tag);
        connect(a, &QAction::triggered, this, [this, a] {
            if (FEditor) FEditor->SetLoopMode(TWaveLoopMode(a->data().toInt()));
        });
    }
    QMenu* interp = Sub(audio, "Playback Interpolation");
    for (const TChoice& c : {TChoice{"None", "Sample data is not interpolated", 0},
                             TChoice{"2 Point", "Data is averaged between neighbouring samples", 1},
                             TChoice{"Linear", "Linear interpolation is used .", 2},
                             TChoice{"Cubic", "Cubic interpolation is used . Highest quality sound .", 3}}) {
        QAction* a = Item(interp, c.Caption, c.Hint);
        a->setData(c.Tag);
        Check(a, o && o->PlayInterpolation == c.Tag);
        connect(a, &QAction::triggered, this, [this, a] {
            if (FEditor && VWaveOptions) VWaveOptions->PlayInterpolation = Byte(a->data().toInt());
        });
    }
    QMenu* rec = Sub(audio, "Record Mode");
    // The tag is stored as RecordMode unchanged: 0 insert, 1 replace, 2 mix.
    for (const TChoice& c :
         {TChoice{"Insert", "Recorded data is inserted into the file , and existing data is moved up.", 0},
          TChoice{"Mix", "Data in file is mixed with recorded audio .", 2},
          TChoice{"Replace", "Data in file is replaced by recorded audio .", 1}}) {
        QAction* a = Item(rec, c.Caption, c.Hint);
        a->setData(c.Tag);
        Check(a, o && o->RecordMode == c.Tag);
        connect(a, &QAction::triggered, this, [a] {
            if (VWaveOptions) VWaveOptions->RecordMode = Byte(a->data().toInt());
        });
    }
    connect(Item(audio, "Default Format For New Files", "Select the default format for new files"),
            &QAction::triggered, this, [] {
                if (!VWaveOptions) return;
                // The dialog works on a copy, so leaving it without confirming keeps the old
                // default. TWaveEditorPages::NewFile reads this format, so a change shows in files
                // created afterwards.
                TWaveFormat f = VWaveOptions->NewFormat;
                if (ExecuteGetFormatDialog(f)) VWaveOptions->NewFormat = f;
            });

    QMenu* graphics = Sub(Menu, "Graphics");
    QMenu* style = Sub(graphics, "DrawStyle");
    // The tags are the values of TWaveDrawStyle, listed here from 2 down to 0.
    for (const TChoice& c : {TChoice{"Points", "A point is set for each sample amplitude.", 2},
                             TChoice{"Lines", "Lines are drawn form one sample to the next.", 1},
                             TChoice{"Solid", "A line is drawn from zero position , to the sample amplitude .", 0}}) {
        QAction* a = Item(style, c.Caption, c.Hint);
        a->setData(c.Tag);
        Check(a, Integer(FDrawStyle) == c.Tag);
        connect(a, &QAction::triggered, this, [this, a] { SetDrawStyle(TWaveDrawStyle(a->data().toInt())); });
    }
    QMenu* colors = Sub(graphics, "Colors");
    // Pairs a caption with a pointer to the option member it edits, so one loop and one handler
    // serve the six colours.
    struct TColorItem {
        const char* Caption;
        Integer TVWaveOptions::* Field;
    };
    for (const TColorItem& c : {TColorItem{"Background", &TVWaveOptions::BackgroundColor},
                                TColorItem{"Background Fade Color", &TVWaveOptions::FadeColor},
                                TColorItem{"Major Lines", &TVWaveOptions::MajorLineColor},
                                TColorItem{"Minor Lines", &TVWaveOptions::MinorLineColor},
                                TColorItem{"TextColor", &TVWaveOptions::FontColor},
                                TColorItem{"WaveColor", &TVWaveOptions::WaveColor}}) {
        // Copied out because c refers to an element of the temporary list, which is gone long
        // before the handler runs.
        auto field = c.Field;
        connect(Item(colors, c.Caption), &QAction::triggered, this, [this, field] {
            if (!VWaveOptions) return;
            (*VWaveOptions).*field = Integer(SelectColorDialog(TColor((*VWaveOptions).*field)));
            update();
        });
    }
    QAction* drag = Item(graphics, "Drag Selection");
    Check(drag, o && o->DragSelection);
    connect(drag, &QAction::triggered, this, [] {
        // Flips the stored option instead of copying the action's check state, so the value at the
        // click is what counts.
        if (VWaveOptions) VWaveOptions->DragSelection = !VWaveOptions->DragSelection;
    });
    QAction* fade = Item(graphics, "Fade Colors");
    Check(fade, o && o->AllowFade);
    connect(fade, &QAction::triggered, this, [this] {
        if (VWaveOptions) VWaveOptions->AllowFade = !VWaveOptions->AllowFade;
        RecalculateAndRepaint();
    });
    QMenu* dinterp = Sub(graphics, "Interpolate");
    for (const TChoice& c : {TChoice{"None", "Sample values are not interpolated .", 0},
                             TChoice{"Linear ( 2 - point )", "Sample values are interpolated when drawing .", 1}}) {
        QAction* a = Item(dinterp, c.Caption, c.Hint);
        a->setData(c.Tag);
        Check(a, o && o->GetDisplayInterpolation() == c.Tag);
        connect(a, &QAction::triggered, this, [this, a] {
            if (VWaveOptions) VWaveOptions->SetDisplayInterpolation(Byte(a->data().toInt()));
            RecalculateAndRepaint();
        });
    }
    QMenu* width = Sub(graphics, "Wave Width");
    for (Integer w = 1; w <= 3; ++w) {
        QAction* a = Item(width, QString::number(w));
        // Item would name these from the digit alone, "11" for width 1; the clearer "WaveWidth1"
        // replaces that.
        a->setObjectName("WaveWidth" + QString::number(w));
        a->setData(w);
        Check(a, FWaveWidth == w);
        connect(a, &QAction::triggered, this, [this, a] { SetWaveWidth(Byte(a->data().toInt())); });
    }
    connect(Item(Menu, "Set VWave Defaults"), &QAction::triggered, this, [this] {
        if (VWaveOptions) VWaveOptions->SetDefaults();
        RecalculateAndRepaint();
    });
}
