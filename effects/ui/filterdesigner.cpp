/*
 * Builds the window that edits a card's pole/zero design and passes mouse input on to it. Clicks
 * and moves go from the paint box to the form, which picks the design call by its mode. Painting
 * runs the other way: the design draws through the paint box's canvas methods, which work only
 * while a paint event holds a painter. The form borrows the card and its design, both null until
 * Initialize, and its handlers do nothing without a design.
 */
#include "effects/ui/filterdesigner.h"
#include "foundation/ui/help/helpwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// ---- TFilterDesignPaintBox --------------------------------------------------------

TFilterDesignPaintBox::TFilterDesignPaintBox(TAForm_FilterDesigner* Form, QWidget* Parent)
    : QWidget(Parent), FForm(Form) {
  // Without tracking, Qt reports moves only while a button is held, and the status line would not
  // follow the pointer.
  setMouseTracking(true);
}

void TFilterDesignPaintBox::FillButtonFace(const TFDRect& R) {
  // Right and Bottom lie just outside the rectangle, so Left 10 and Right 30 fill 20 pixels.
  // Outside a paint event the call draws nothing.
  if (FPainter) FPainter->fillRect(QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top), palette().color(QPalette::Button));
}

void TFilterDesignPaintBox::Line(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (FPainter) FPainter->drawLine(X1, Y1, X2, Y2);
}

void TFilterDesignPaintBox::EllipseOutline(const TFDRect& R) {
  if (!FPainter) return;
  // An outline must not fill over what was drawn inside it before.
  FPainter->setBrush(Qt::NoBrush);
  FPainter->drawEllipse(QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top));
}

void TFilterDesignPaintBox::paintEvent(QPaintEvent*) {
  if (!FForm->Design) return;
  QPainter P(this);
  P.setPen(palette().color(QPalette::WindowText));
  // The canvas methods reach the painter through this pointer. P is local, so the pointer is
  // cleared again before P is destroyed.
  FPainter = &P;
  FForm->Design->Paint();
  FPainter = nullptr;
}

void TFilterDesignPaintBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The centre and radius depend on the size, so they are worked out before the repaint: 300 by
  // 100 pixels give centre 150, 50 and radius 40.
  if (FForm->Design) FForm->Design->Layout();
  update();
}

void TFilterDesignPaintBox::mousePressEvent(QMouseEvent* e) {
  const QPoint P = e->position().toPoint();
  FForm->pbFilterDesignMouseDown(P.x(), P.y());
}

void TFilterDesignPaintBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint P = e->position().toPoint();
  FForm->pbFilterDesignMouseMove(P.x(), P.y());
}

// ---- TAForm_FilterDesigner --------------------------------------------------------

TAForm_FilterDesigner::TAForm_FilterDesigner(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("TAForm_FilterDesigner");
  setWindowTitle("Filter Designer");
  // Closing deletes the form, so it has to be created with new, and the card must drop its pointer
  // when the form closes.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(420, 400);

  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenu1");
  QMenu* File = Menu->addMenu("&File");
  File->setObjectName("File1");
  QAction* New1 = File->addAction("&New");
  New1->setObjectName("New1");
  connect(New1, &QAction::triggered, this, [this] { New1Click(); });
  // The other entries have no action.
  for (const char* T : {"&Open...", "&Save", "Save &As...", "-", "&Print...", "P&rint Setup...", "-", "E&xit"}) {
    if (QString(T) == "-") File->addSeparator();
    else File->addAction(T);
  }
  QMenu* Help = Menu->addMenu("&Help");
  Help->setObjectName("Help1");
  // The contents page leads to every topic and tells how the help is used.
  for (const char* T : {"&Contents", "&Search for Help On...", "&How to Use Help"})
    connect(Help->addAction(T), &QAction::triggered, this, [] { ShowHelpContents(); });
  Help->addAction("&About...");
  setMenuBar(Menu);

  auto* Central = new QWidget(this);
  auto* Column = new QVBoxLayout(Central);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  Panel1 = new QWidget(Central);
  Panel1->setObjectName("Panel1");
  auto* Tools = new QHBoxLayout(Panel1);
  Tools->setContentsMargins(2, 2, 2, 2);
  const auto Button = [&](const char* Name, const char* Text, const char* Hint) {
    auto* B = new QToolButton(Panel1);
    B->setObjectName(Name);
    B->setText(Text);
    B->setToolTip(Hint);
    B->setCheckable(true);
    B->setAutoRaise(true);
    Tools->addWidget(B);
    return B;
  };
  btnPoles = Button("btnPoles", "Poles", "Place poles");
  btnZeros = Button("btnZeros", "Zeros", "Place zeros");
  btnDelete = Button("btnDelete", "Delete", "Delete points");
  Tools->addStretch(1);
  connect(btnPoles, &QToolButton::clicked, this, [this] { btnPolesClick(); });
  connect(btnZeros, &QToolButton::clicked, this, [this] { btnZerosClick(); });
  connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  Column->addWidget(Panel1);

  pnlFilterDesign = new QWidget(Central);
  pnlFilterDesign->setObjectName("pnlFilterDesign");
  auto* Fill = new QVBoxLayout(pnlFilterDesign);
  Fill->setContentsMargins(0, 0, 0, 0);
  pbFilterDesign = new TFilterDesignPaintBox(this, pnlFilterDesign);
  pbFilterDesign->setObjectName("pbFilterDesign");
  Fill->addWidget(pbFilterDesign);  // the paint box fills its panel
  // The stretch of 1 gives all spare height to the drawing; the tool panel and the status line
  // keep theirs.
  Column->addWidget(pnlFilterDesign, 1);

  pnlStatus = new QLabel(Central);
  pnlStatus->setObjectName("pnlStatus");
  pnlStatus->setFrameShape(QFrame::StyledPanel);
  pnlStatus->setMinimumHeight(20);
  Column->addWidget(pnlStatus);
  setCentralWidget(Central);

  // Comes after the buttons are made, since it sets their checked state.
  SetMode(0);
}

TAForm_FilterDesigner::~TAForm_FilterDesigner() {
  // The design belongs to the card and holds the paint box as its panel, so it is detached before
  // the child widgets are destroyed.
  if (Design) Design->SetPanel(nullptr);
  // Serves a form destroyed without a close event; after a close, Card is already null.
  if (Card && Card->FDesignerForm == this) Card->DesignerClosed();
}

void TAForm_FilterDesigner::Initialize(FXFilterDesign1::TFXFilterDesign& Owner) {
  Card = &Owner;
  Design = &Owner.FDesign;
  // The panel comes before the layout, which goes by the panel's client size.
  Design->SetPanel(pbFilterDesign);
  Design->Layout();
}

void TAForm_FilterDesigner::ShowDesigner() {
  // Also used when the window is already open, perhaps behind others or without the focus.
  show();
  raise();
  activateWindow();
}

void TAForm_FilterDesigner::SetMode(Byte M) {
  Mode = M;
  // A click toggles a checkable button, so clicking the active one again would clear it. Setting
  // all three from the mode keeps exactly one checked.
  btnPoles->setChecked(M == 0);
  btnZeros->setChecked(M == 1);
  btnDelete->setChecked(M == 2);
}

void TAForm_FilterDesigner::btnPolesClick() { SetMode(0); }
void TAForm_FilterDesigner::btnZerosClick() { SetMode(1); }
void TAForm_FilterDesigner::btnDeleteClick() { SetMode(2); }

void TAForm_FilterDesigner::New1Click() {
  if (Design) Design->Refresh();
}

void TAForm_FilterDesigner::pbFilterDesignMouseDown(Integer X, Integer Y) {
  if (!Design) return;
  // X and Y are paint box pixels; the design itself turns them into z-plane coordinates.
  switch (Mode) {
    case 0: Design->AddPole(X, Y); break;
    case 1: Design->AddZero(X, Y); break;
    default: Design->DeletePoint(); break;
  }
  pbFilterDesign->update();
}

void TAForm_FilterDesigner::pbFilterDesignMouseMove(Integer X, Integer Y) {
  if (!Design) return;
  const TPZPoint Z = Design->ScreenToZ(X, Y);
  // Always two decimals, so 0.25 and -0.5 show as "0.25,-0.50".
  pnlStatus->setText(QString::number(Z.Re, 'f', 2) + "," + QString::number(Z.Im, 'f', 2));
}

void TAForm_FilterDesigner::closeEvent(QCloseEvent* e) {
  // The card forgets the window, which frees itself; the next menu command
  // opens a new one on the same design.
  if (Card && Card->FDesignerForm == this) Card->DesignerClosed();
  // The destructor runs later, and with Card null it does not report the closing a second time.
  Card = nullptr;
  QMainWindow::closeEvent(e);
}

void TAForm_FilterDesigner::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (isVisible() && Design) {
    Design->Layout();
    pbFilterDesign->update();
  }
}

namespace {
FXFilterDesign1::TFilterDesignerWindow* NewFilterDesigner(FXFilterDesign1::TFXFilterDesign& Card) {
  // The form has no parent and is not yet shown. It is bound to the card before it is returned, so
  // the caller never gets one without a design.
  auto* F = new TAForm_FilterDesigner();
  F->Initialize(Card);
  return F;
}
}  // namespace

void InstallFilterDesignerWindow() { FXFilterDesign1::SetFilterDesignerFactory(&NewFilterDesigner); }
