// Finds texts that do not fit their widgets at the fonts in use: labels,
// buttons, line edits, combo boxes, group box titles, tabs and column
// headers under a window
// whose text is wider than the room the widget gives it, and a caption
// wider than its window. Each finding names the widget by its object name
// (or its nearest named parent) and gives the text and both widths.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

namespace textfit {

inline QString NameOf(const QWidget* W) {
  QString Path;
  for (const QWidget* P = W; P; P = P->parentWidget()) {
    if (!P->objectName().isEmpty() && !P->objectName().startsWith("qt_")) {
      Path = P->objectName() + (Path.isEmpty() ? QString() : "/" + Path);
      if (P != W) break;
    }
  }
  return Path.isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : Path;
}

inline QString Plain(QString T) {
  T.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  T.remove('&');
  T.replace(QChar(1), QChar('&'));
  return T;
}

// The widest line of a text, as the widget's font draws it.
inline int TextWidth(const QFontMetrics& FM, const QString& T) {
  int W = 0;
  for (const QString& Line : T.split('\n')) W = std::max(W, FM.horizontalAdvance(Line));
  return W;
}

inline void Report(std::vector<std::string>& Out, const QWidget* W, const QString& Text, int Need, int Have) {
  Out.push_back(QStringLiteral("%1 \"%2\": needs %3 px, has %4 px")
                    .arg(NameOf(W), Text)
                    .arg(Need)
                    .arg(Have)
                    .toStdString());
}

inline void CheckWidget(const QWidget* W, std::vector<std::string>& Out) {
  const QFontMetrics FM(W->font());
  QStyle* S = W->style();
  if (auto* L = qobject_cast<const QLabel*>(W)) {
    const QString T = L->text();
    if (T.isEmpty()) return;
    if (L->wordWrap()) {
      // A wrapped text may take lines, but all of them must show.
      const int NeedH = L->heightForWidth(L->width());
      if (NeedH - 2 > L->height()) Report(Out, W, T + " (height)", NeedH, L->height());
      return;
    }
    if (Qt::mightBeRichText(T)) return;
    const int Margin = L->indent() > 0 ? L->indent() : 0;
    const int Have = L->contentsRect().width() - 2 * L->margin() - Margin;
    const int Need = TextWidth(FM, L->textFormat() == Qt::PlainText ? T : Plain(T));
    if (Need > Have) Report(Out, W, T, Need, Have);
    const int HaveH = L->contentsRect().height() - 2 * L->margin();
    const int NeedH = FM.height() * static_cast<int>(T.count('\n') + 1);
    // A pixel or two of leading may go; more cuts the letters.
    if (NeedH - 2 > HaveH) Report(Out, W, T + " (height)", NeedH, HaveH);
    return;
  }
  if (auto* B = qobject_cast<const QAbstractButton*>(W)) {
    const QString T = Plain(B->text());
    if (T.isEmpty()) return;
    int Need = TextWidth(FM, T);
    if (!B->icon().isNull()) Need += B->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox*>(B))
      Need += S->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, B) +
              S->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, B);
    else if (qobject_cast<const QRadioButton*>(B))
      Need += S->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, B) +
              S->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, B);
    else
      Need += 4;
    if (Need > B->width()) Report(Out, W, T, Need, B->width());
    return;
  }
  if (auto* E = qobject_cast<const QLineEdit*>(W)) {
    const QString T = E->displayText();
    if (T.isEmpty()) return;
    // The frame and the edit's own margins around the text.
    const int Have = E->width() - 2 * (E->hasFrame() ? S->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, E) : 0) -
                     4 - E->textMargins().left() - E->textMargins().right();
    const int Need = FM.horizontalAdvance(T);
    if (Need > Have) Report(Out, W, T, Need, Have);
    return;
  }
  if (auto* C = qobject_cast<const QComboBox*>(W)) {
    if (C->isEditable()) return;  // its line edit is checked as one
    const QString T = C->currentText();
    if (T.isEmpty()) return;
    QStyleOptionComboBox O;
    O.initFrom(C);
    O.editable = false;
    const QRect Field = S->subControlRect(QStyle::CC_ComboBox, &O, QStyle::SC_ComboBoxEditField, C);
    const int Need = FM.horizontalAdvance(T);
    if (Need > Field.width()) Report(Out, W, T, Need, Field.width());
    return;
  }
  if (auto* G = qobject_cast<const QGroupBox*>(W)) {
    if (G->title().isEmpty()) return;
    QStyleOptionGroupBox O;
    O.initFrom(G);
    O.text = G->title();
    O.lineWidth = 1;
    O.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (G->isCheckable()) O.subControls |= QStyle::SC_GroupBoxCheckBox;
    O.textAlignment = G->alignment();
    const QRect Label = S->subControlRect(QStyle::CC_GroupBox, &O, QStyle::SC_GroupBoxLabel, G);
    // The title starts where the style puts it and must end inside the
    // frame, as far in from its right as it starts from the left.
    const int Indent = std::max(0, Label.left() - (G->isCheckable() ? S->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, G) : 0));
    const int Need = Label.left() + TextWidth(FM, Plain(G->title())) + Indent;
    if (Need > G->width()) Report(Out, W, Plain(G->title()), Need, G->width());
    return;
  }
  if (auto* Bar = qobject_cast<const QTabBar*>(W)) {
    for (int i = 0; i < Bar->count(); ++i) {
      const QString T = Plain(Bar->tabText(i));
      const int Need = FM.horizontalAdvance(T) + 4;
      const int Have = Bar->tabRect(i).width();
      if (Need > Have) Report(Out, W, T, Need, Have);
    }
    return;
  }
  if (auto* H = qobject_cast<const QHeaderView*>(W)) {
    if (H->orientation() != Qt::Horizontal || !H->model()) return;
    const int Margin = S->pixelMetric(QStyle::PM_HeaderMargin, nullptr, H);
    for (int i = 0; i < H->count(); ++i) {
      if (H->isSectionHidden(i) || H->sectionSize(i) == 0) continue;
      const QString T = H->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      if (T.isEmpty()) continue;
      const QFontMetrics HM(H->font());
      const int Need = TextWidth(HM, T) + 2 * Margin;
      if (Need > H->sectionSize(i)) Report(Out, W, T, Need, H->sectionSize(i));
    }
  }
}

// Every shown widget of the window, and the window's own caption: the
// caption must fit the window between the frame's buttons (taken as
// 100 px, about what a window manager draws for three buttons and an icon).
inline std::vector<std::string> ClippedTexts(const QWidget* Window) {
  std::vector<std::string> Out;
  const QString Caption = Window->windowTitle();
  // A window inside a project's workspace has its caption on the
  // sub-window's frame.
  const QWidget* Frame = qobject_cast<const QMdiSubWindow*>(Window->parentWidget()) ? Window->parentWidget() : Window;
  if (!Caption.isEmpty()) {
    const int Need = QFontMetrics(Frame->font()).horizontalAdvance(Caption) + 100;
    if (Need > Frame->width()) Report(Out, Window, "caption " + Caption, Need, Frame->width());
  }
  CheckWidget(Window, Out);
  for (const QWidget* W : Window->findChildren<QWidget*>())
    if (W->isVisibleTo(Window) && W->width() > 0) CheckWidget(W, Out);
  return Out;
}

// Keeps a picture of the window, as drawn at the font in use, in the build
// folder's screenshots/ (where one is given) to compare by eye.
inline void KeepPicture(QWidget* Window, const char* BuildDir, const QString& Name) {
  if (!BuildDir || !*BuildDir) return;
  const QString Dir = QString::fromLocal8Bit(BuildDir) + "/screenshots";
  QDir().mkpath(Dir);
  Window->grab().save(Dir + "/" + Name);
}

inline std::string Joined(const std::vector<std::string>& Lines) {
  std::string S;
  for (const std::string& L : Lines) S += L + "\n";
  return S;
}

}  // namespace textfit
