/*
 * Lets the user pick the blank song or a template and hands back a marker or a file name. Setup
 * fills the list before the dialog runs, and OkClick turns the chosen row into the result.
 */
#include "studio/ui/options/newsongdialog.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/project/newsong.h"
#include "studio/ui/songdialogs/namedwidget.h"

TAForm_NewSong::TAForm_NewSong(QWidget* Parent)
    : TSongDialog("AForm_NewSong", QStringLiteral("New Project"), 1070, Parent) {
  lbSongs = Named(new QListWidget(this), "lbSongs");
  lbSongs->setToolTip(QStringLiteral(
      "Select default to create a new blank song or one of the templates . To create a template , save a song in "
      "the templates directory ."));
  connect(lbSongs, &QListWidget::itemDoubleClicked, this, [this] { OkClick(); });
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(lbSongs, 1);
  AddButtons(Body);
  resize(320, 300);
}

void TAForm_NewSong::Setup(const std::vector<std::string>& TemplateFiles) {
  FFiles = TemplateFiles;
  lbSongs->clear();
  lbSongs->addItem(QStringLiteral("Default - Blank Project"));
  for (const std::string& F : FFiles) lbSongs->addItem(AnsiToQString(std::filesystem::path(F).stem().string()));
  // Row 0 always exists, even without templates, so OK works at once.
  lbSongs->setCurrentRow(0);
}

void TAForm_NewSong::OkClick() {
  const int Row = lbSongs->currentRow();
  // A current row can be unselected, as after a Ctrl+click on it, so both are checked.
  if (Row < 0 || !lbSongs->currentItem() || !lbSongs->currentItem()->isSelected()) {
    ShowErrorMessage("Nothing selected!");
    return;
  }
  // Row 0 is the blank song, so templates are shifted by one: row 3 gives FFiles[2].
  FResult = Row == 0 ? std::string(kBlankSongMarker) : FFiles[size_t(Row - 1)];
  accept();
}

bool ExecuteNewSongDialog(const std::vector<std::string>& TemplateFiles, std::string& Chosen, QWidget* Parent) {
  TAForm_NewSong Form(Parent);
  Form.Setup(TemplateFiles);
  // On Cancel, Chosen keeps the caller's value.
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Chosen = Form.Result();
  return true;
}
