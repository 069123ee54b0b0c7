/*
 * Edits the list of external tools in a working copy, FTools. SetUp loads the copy and must run
 * before the form is shown; the Save button changes only the copy, and OkClick writes it to the
 * file. The name box drives the file name field through NameChosen, while BrowseChosen fills both
 * from a picked program. FFileRefused carries a failed load from SetUp to OkClick, which then
 * writes nothing.
 */
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/songdialogs/namedwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "studio/ui/songdialogs/presetbox.h"

const char* const kNotExecutableText = "Thats not an executable file ...";

// Judges a name with an extension by that alone, without looking at the disk: "run.exe" passes and
// "notes.txt" fails, and the comparison is case-sensitive. A name without one, such as
// "/usr/bin/ls", must be an existing file the user may execute.
bool IsToolProgram(const std::string& FileName) {
  const QFileInfo Info(AnsiToQString(FileName));
  const QString Name = Info.fileName();
  const int Dot = Name.lastIndexOf('.');
  // A dot at position 0 only marks a hidden file, so ".tool" counts as having no extension and
  // goes to the disk check.
  if (Dot > 0) return Name.mid(Dot) == QStringLiteral(".exe");
  return Info.isFile() && Info.isExecutable();
}

TAForm_Tools::TAForm_Tools(QWidget* Parent)
    : TSongDialog("AForm_Tools", "Environment Tools", 1036, Parent), FTools(std::make_unique<TEnvToolsFile>()) {
  cbTools = Named(new QComboBox(this), "cbTools");
  cbTools->setEditable(true);
  // Enter in the box must not add an item by itself; names enter the list through the Save button.
  cbTools->setInsertPolicy(QComboBox::NoInsert);
  cbTools->setMinimumWidth(220);
  cbTools->setToolTip("Name of tool - the name that will appear in menu-items where it can be started .");
  btnSave = Named(new QPushButton(QStringLiteral("Save"), this), "btnSave");
  btnSave->setToolTip("Add the selected file to the list of tools with the current name .");
  btnDelete = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDelete");
  btnDelete->setToolTip("Delete the selected tool from the list of tools .");
  auto* Note = Named(new QLabel(QStringLiteral("NOTE : Once you have selected a file to be used in the tools sub-menu , "
                                               "you must click the save button to add it to the list of tools ."),
                                this),
                     "lblNote");
  Note->setWordWrap(true);
  edtFileName = Named(new QLineEdit(this), "edtFileName");
  edtFileName->setToolTip("Filename of tool");
  edtFileName->setMaxLength(int(TEnvTool::kFileNameMax));
  btnBrowse = Named(new QPushButton(QStringLiteral("Browse"), this), "btnBrowse");
  btnBrowse->setToolTip("Browse for a tool .");
  cbAutoName = Named(new QCheckBox(QStringLiteral("Auto assign name"), this), "cbAutoName");
  cbAutoName->setChecked(true);
  cbAutoName->setToolTip("Turn this on to automatically name a tool to the name of its executable .");

  auto* Body = new QVBoxLayout(this);
  auto* G = new QGridLayout;
  G->addWidget(cbTools, 0, 0);
  G->addWidget(btnSave, 0, 1);
  G->addWidget(btnDelete, 0, 2);
  G->addWidget(edtFileName, 1, 0);
  G->addWidget(btnBrowse, 1, 1);
  G->addWidget(cbAutoName, 1, 2);
  Body->addLayout(G);
  Body->addWidget(Note);
  AddButtons(Body);
  resize(560, 160);

  // This signal fires for a chosen item as well as for typed text, so one connection covers both.
  connect(cbTools, &QComboBox::currentTextChanged, this, [this] { NameChosen(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    // Programs lie in the system's program folder, where the browse starts.
    const std::string F = AskSongFile(false, "Browse For Environment Tool ...",
                                      "Executable Files (*.exe);;All Files (*)", "/usr/bin");
    if (!F.empty()) BrowseChosen(F);
  });
  connect(btnSave, &QPushButton::clicked, this, [this] {
    const ShortString Name = PresetBoxName(cbTools);
    if (Name.empty()) return;
    TEnvTool T;
    T.Name = Name;
    // Cut again after conversion, because the field's limit counts QString characters and this one
    // the chars of the converted string.
    T.FileName = QStringToAnsi(edtFileName->text()).substr(0, TEnvTool::kFileNameMax);
    // A name already in the list has its entry replaced in place, so the count stays the same; a
    // new name is appended, turning three tools into four. The box is refilled either way to
    // follow the list.
    const Integer At = MatchPresetBox(cbTools, *FTools);
    if (At >= 0) {
      *FTools->Items(At) = T;
      FillPresetBox(cbTools, *FTools);
    } else {
      FTools->Add(T);
      FillPresetBox(cbTools, *FTools);
    }
  });
  connect(btnDelete, &QPushButton::clicked, this, [this] {
    DeletePresetFromBox<TEnvTool>(cbTools, *FTools, [this](Integer I) {
      edtFileName->setText(AnsiToQString(FTools->Items(I)->FileName));
    });
  });
}

// Defined where TEnvToolsFile is a complete type, which unique_ptr needs in order to delete it.
TAForm_Tools::~TAForm_Tools() = default;

bool TAForm_Tools::SetUp() {
  std::string Error;
  // Remembered so that OK cannot overwrite a file that could not be read with the list shown here.
  FFileRefused = !FTools->Load(&Error);
  if (FFileRefused) ShowErrorMessage(Error + "\nThe tools file is left as it is.");
  FillPresetBox(cbTools, *FTools);
  // The constructor has already connected the box, so a text change made here also fills in the
  // file name through NameChosen.
  if (FTools->Count() > 0) cbTools->setCurrentIndex(0);
  return !FFileRefused;
}

// Text that matches no tool leaves the file name alone, so a new name can be typed for a file
// already picked.
void TAForm_Tools::NameChosen() {
  const Integer At = MatchPresetBox(cbTools, *FTools);
  if (At >= 0) edtFileName->setText(AnsiToQString(FTools->Items(At)->FileName));
}

// Fills the fields only; the tool joins the list when Save is clicked. A refused file leaves both
// fields as they were.
void TAForm_Tools::BrowseChosen(const std::string& FileName) {
  if (!IsToolProgram(FileName)) {
    ShowErrorMessage(kNotExecutableText);
    return;
  }
  edtFileName->setText(AnsiToQString(FileName));
  if (cbAutoName->isChecked()) {
    std::string Name;
    // Drops folder and extension: "/opt/run.exe" gives "run".
    ExtractNameNoExt(FileName, Name);
    cbTools->setEditText(AnsiToQString(Name));
  }
}

void TAForm_Tools::OkClick() {
  if (!FFileRefused) {
    std::string Error;
    if (!FTools->Save(&Error)) {
      ShowErrorMessage(Error);
      // A failed write keeps the dialog open with its list intact, so the user can try OK again or
      // cancel.
      return;
    }
  }
  accept();
}

bool ExecuteToolsDialog() {
  TAForm_Tools F;
  // The answer is not needed here: SetUp has already shown any error, and OkClick checks
  // FFileRefused itself.
  F.SetUp();
  return ExecSongDialog(&F) == QDialog::Accepted;
}
