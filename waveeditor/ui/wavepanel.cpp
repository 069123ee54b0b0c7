/*
 * Paints one view of a wave into an off-screen bitmap and turns mouse input into a selection or a
 * play position. Size, zoom and wave length feed Recalculate, which sets the rectangles, then the
 * frame-to-pixel scale, and marks the column cache stale; the next paint resamples the wave into
 * FLeft and FRight if that mark is set, and draws from them. Changes of selection, vertical offset
 * or style just repaint from the same cache. A drag edits FLoopStart and FLoopEnd in place, and on
 * release NormalizeSelection orders them and hands them to the editor.
 */
#include "waveeditor/ui/wavepanel.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <random>

#include "engine/recorders/audioinrecorder.h"
#include "foundation/app/inifile.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/qngraphics.h"
#include "waveeditor/options.h"

namespace {

std::string PanelIni() { return SystemDir + "VWaveEditor.ini"; }

double Random01()
{
    // Seeded on the first call and then kept, so later calls continue one sequence instead of
    // starting a new one.
    static std::mt19937 gen(std::random_device{}());
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// Takes the colour field as a pointer to member, so one helper serves all the colour options; Def
// stands in while VWaveOptions is null.
TColor Opt(Integer TVWaveOptions::* Field, TColor Def)
{
    return VWaveOptions ? TColor((*VWaveOptions).*Field) : Def;
}

}  // namespace

TWaveEditorPanel::TWaveEditorPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("WaveEditorPanel");
    // Tells Qt not to erase the background first; paintEvent covers the whole widget with FBitmap
    // anyway.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events just while a button is down, and mouseMoveEvent could
    // not change the cursor over a selection edge or update the tooltip.
    setMouseTracking(true);
    FPopup = new QMenu(this);
    FPopup->setObjectName("pmWavePanel");
    resize(200, 100);
    LoadSettings();
}

// The editor is not owned. Unregistering takes this view off its list, so it sends no messages to
// a destroyed panel. Each panel writes the same ini keys, so the one destroyed last decides what
// is stored.
TWaveEditorPanel::~TWaveEditorPanel()
{
    SaveSettings();
    if (FEditor) FEditor->UnregisterView(this);
}

void TWaveEditorPanel::LoadSettings()
{
    TIniFile ini(PanelIni());
    // The clamp keeps a hand-edited or damaged entry from becoming a value outside the enum.
    FDrawStyle = TWaveDrawStyle(std::clamp(ini.ReadInteger("WAVEGRAPHIC", "DRAWSTYLE", 1), 0, 2));
    // Zooms are stored as whole thousandths: 6000 is read as 6.0. Values below 1 are raised to 1,
    // the same floor the setters use.
    FYZoom = std::max(1.0f, Single(ini.ReadInteger("WAVEGRAPHIC", "YZOOM", 6000) * 0.001));
    FXZoom = std::max(1.0f, Single(ini.ReadInteger("WAVEGRAPHIC", "XZOOM", 1000) * 0.001));
}

void TWaveEditorPanel::SaveSettings()
{
    TIniFile ini(PanelIni());
    ini.BeginUpdate();
    ini.WriteInteger("WAVEGRAPHIC", "DRAWSTYLE", Integer(FDrawStyle));
    ini.WriteInteger("WAVEGRAPHIC", "YZOOM", RoundToInt(FYZoom * 1000.0f));
    ini.WriteInteger("WAVEGRAPHIC", "XZOOM", RoundToInt(FXZoom * 1000.0f));
    ini.EndUpdate();
}

// The old editor is left before the new one is joined, so the panel is registered with one editor
// at a time. Null detaches the panel.
void TWaveEditorPanel::SetWaveEditor(TWaveEditor* Editor)
{
    if (FEditor) FEditor->UnregisterView(this);
    FEditor = Editor;
    if (FEditor) FEditor->RegisterView(this);
    RecalculateAndRepaint();
}

void TWaveEditorPanel::SetPosition(Integer Value)
{
    FPosition = std::max(Value, 0);
    // Scrolling leaves the scale as it was but changes which frames the columns cover, so marking
    // them stale is enough.
    FStale = true;
    update();
}

// DrawWave adds the offset while painting, so the cached columns stay valid and a repaint will do.
void TWaveEditorPanel::SetYOffset(Integer Value)
{
    if (Value == FYOffset) return;
    FYOffset = Value;
    update();
}

void TWaveEditorPanel::SetDrawStyle(TWaveDrawStyle Value)
{
    if (Value == FDrawStyle) return;
    FDrawStyle = Value;
    update();
}

void TWaveEditorPanel::SetVertGridLines(Integer Value)
{
    if (Value == FVertGridLines) return;
    // DrawWave divides the visible frames by this count, so it must not reach 0.
    FVertGridLines = std::max(Value, 1);
    update();
}

void TWaveEditorPanel::SetWaveWidth(Byte Value)
{
    if (Value == FWaveWidth) return;
    FWaveWidth = Value;
    update();
}

// Does not order the two ends or tell the editor. A caller that sets an end from outside calls
// NormalizeSelection afterwards, as the status bar does.
void TWaveEditorPanel::SetLoopStart(Integer Value)
{
    FLoopStart = std::max(Value, 0);
    update();
}

void TWaveEditorPanel::SetLoopEnd(Integer Value)
{
    FLoopEnd = std::max(Value, 0);
    update();
}

void TWaveEditorPanel::SetShowPosition(bool Value)
{
    FShowPosition = Value;
    // The flag decides whether the layout reserves room for the ruler and the level column, so the
    // wave rectangle and with it the scale change too.
    RecalculateAndRepaint();
}

void TWaveEditorPanel::SetShowLevels(bool Value)
{
    FShowLevels = Value;
    Recalculate();
}

// Zoom 1 shows the whole wave and larger values show a proportionally smaller part. Anything lower
// is raised to 1, since there are no further frames to show.
void TWaveEditorPanel::SetXZoom(Single Zoom)
{
    if (Zoom == FXZoom) return;
    FXZoom = std::max(Zoom, 1.0f);
    RecalculateAndRepaint();
}

void TWaveEditorPanel::SetYZoom(Single Zoom)
{
    if (Zoom == FYZoom) return;
    FYZoom = std::max(Zoom, 1.0f);
    RecalculateAndRepaint();
}

// The order matters: UpdateScale divides by the width of the wave rectangle that UpdateLayout has
// just set. The columns are rebuilt later, in the next paint, so several calls in a row cost one
// resampling.
void TWaveEditorPanel::Recalculate()
{
    UpdateLayout();
    UpdateScale();
    UpdateSelectionRegion();
    FStale = true;
}

void TWaveEditorPanel::RecalculateAndRepaint()
{
    Recalculate();
    update();
}

// Splits the widget into the wave, a level column on its right and a ruler below. With a width of
// 300, a border of 1 and a label width of 50, the wave ends at 298 - 58 = 240 and the level column
// runs from 244 to 296; the gap holds the bevel frames of both. When FShowPosition is off, the
// wave takes the full area inside the border.
void TWaveEditorPanel::UpdateLayout()
{
    if (!FEditor) return;
    const QFontMetrics fm(font());
    const QSize t(fm.horizontalAdvance("1000.00"), fm.height());
    const Integer b = FBorderWidth;
    Integer right = width() - 2 * b, bottom = height() - 2 * b;
    if (FShowPosition) {
        right -= t.width() + 8;
        bottom -= t.height() + 14;
    }
    FWaveRect = RectLTRB(b, b, right, bottom);
    FLevelRect = RectLTRB(right + 2 * b + 2, b, width() - 2 * b - 2, bottom);
    FRulerRect = RectLTRB(b, bottom + 4, width() - 2 * b, height() - 2 * b);
}

// Derives the visible frame count and both scale factors. 100000 frames at zoom 4 give FN = 25000;
// on a wave 500 pixels wide that is 0.02 pixels per frame and 50 frames per pixel.
void TWaveEditorPanel::UpdateScale()
{
    if (!FEditor) return;
    FN = RoundToInt(Single(double(FEditor->WaveFile().Info().Frames) / FXZoom));
    const double w = FWaveRect.width();
    if (FN <= 0 || w <= 0) {
        // An empty wave or a rectangle without width would lead to a division by zero; with zero
        // factors FrameToX returns 0 for any frame.
        FPixelsPerFrame = FFramesPerPixel = 0;
    } else {
        FPixelsPerFrame = w / FN;
        FFramesPerPixel = FN / w;
    }
}

// Measures from the first visible frame: with FPosition 10000 and 0.02 pixels per frame, frame
// 12000 lies at 40. Frames before FPosition give negative results, and callers clamp where that
// matters.
Integer TWaveEditorPanel::FrameToX(double Frame) const
{
    return RoundDoubleToInt((Frame - FPosition) * FPixelsPerFrame);
}

// An edge outside the visible part is pinned to the nearer side of the wave. If both ends lie off
// the same side, LoopStartX and LoopEndX are equal and DrawWave paints no selection.
Integer TWaveEditorPanel::LoopStartX() const
{
    return std::clamp(FrameToX(FLoopStart), Integer(FWaveRect.left()), Integer(RectRight(FWaveRect)));
}

Integer TWaveEditorPanel::LoopEndX() const
{
    return std::clamp(FrameToX(FLoopEnd), Integer(FWaveRect.left()), Integer(RectRight(FWaveRect)));
}

// The reverse of FrameToX, with X held between 0 and the right edge of the wave. With FN 25000, a
// width of 500 and FPosition 10000, X = 40 gives 10000 + 2000 = 12000. The result is capped at the
// frame count, and a wave rectangle without width gives FPosition.
Integer TWaveEditorPanel::XToFrame(Integer X) const
{
    if (!FEditor) return 0;
    const Integer right = RectRight(FWaveRect);
    if (X < 0) X = 0;
    if (X >= right) X = right;
    const double w = FWaveRect.width();
    const Integer frames = Integer(FEditor->WaveFile().Info().Frames);
    const Integer f = w > 0 ? FPosition + RoundDoubleToInt(FN * (X / w)) : FPosition;
    return std::min(f, frames);
}

void TWaveEditorPanel::SelectAll()
{
    FLoopStart = 0;
    // The end is the frame count itself, one past the index of the last frame.
    FLoopEnd = FEditor ? Integer(FEditor->WaveFile().Info().Frames) : 0;
    NormalizeSelection();
    if (OnLoopChanged) OnLoopChanged(this);
    update();
}

// Puts the two ends in order and passes them to the editor. A selection drawn from right to left
// arrives as 5000 and 2000 and leaves as 2000 and 5000.
void TWaveEditorPanel::NormalizeSelection()
{
    if (FLoopEnd < FLoopStart) std::swap(FLoopStart, FLoopEnd);
    if (FEditor) {
        FEditor->SetLoopStart(Cardinal(FLoopStart));
        FEditor->SetLoopEnd(Cardinal(FLoopEnd));
    }
}

// Called by the editor for its registered views. A changed wave may have another length, so it
// needs the full recalculation; the other messages repaint from the columns already built.
void TWaveEditorPanel::WaveMessage(Integer Msg, Integer WParam, Integer LParam)
{
    switch (Msg) {
    case 1563:
    case 1564:
        update();
        break;
    case kWaveMsgChanged:
        RecalculateAndRepaint();
        break;
    case kWaveMsgStatusTick:
        if (WParam == 11 && LParam == 12) update();
        break;
    default:
        break;
    }
}

void TWaveEditorPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A QImage without width or height is null and cannot be painted on, hence the minimum of 1 by
    // 1.
    FBitmap = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // One column for each pixel of the widget, with 20 spare; BuildColumns checks for the same
    // size.
    FLeft.assign(size_t(std::max(width(), 0) + 20), TWaveColumn{});
    FRight.assign(FLeft.size(), TWaveColumn{});
    Recalculate();
}

// Redraws the full bitmap whatever region Qt asked for, then copies it over. Resampling the wave
// is the part that is saved between paints, through FStale.
void TWaveEditorPanel::paintEvent(QPaintEvent*)
{
    if (FBitmap.size() != size()) FBitmap = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    DrawWave();
    QPainter p(this);
    p.drawImage(0, 0, FBitmap);
}

// Fills the column cache for both channels when FStale is set, and otherwise returns with the old
// one intact. It also sets FPeakMode, which tells DrawChannel whether a column carries two values,
// A and B, or just A.
void TWaveEditorPanel::BuildColumns()
{
    if (!FStale || !FEditor) return;
    if (FLeft.size() != size_t(width() + 20)) {
        FLeft.assign(size_t(width() + 20), TWaveColumn{});
        FRight.assign(FLeft.size(), TWaveColumn{});
    }
    // Clears leftovers, so that columns BuildWaveColumns does not fill hold default values instead
    // of an earlier picture.
    std::fill(FLeft.begin(), FLeft.end(), TWaveColumn{});
    std::fill(FRight.begin(), FRight.end(), TWaveColumn{});
    const Byte interp = VWaveOptions ? VWaveOptions->GetDisplayInterpolation() : 0;
    FPeakMode = BuildWaveColumns(FEditor->WaveFile(), FPosition, FN, FFramesPerPixel, interp, FLeft, FRight);
    FStale = false;
}

// Writes amplitude labels up and down from Centre, th + 12 pixels apart, and draws a grid line
// across the wave at every second one. S is the number of pixels for an amplitude of 1, so
// distance / S is the value: with a text height of 16 and S = 100 the first labels read 0.28 and
// -0.28. The caller must set the grid pen beforehand; it is saved here and put back at the end.
void TWaveEditorPanel::DrawLevelScale(QPainter& P, const QRect& Level, const QRect& Wave, Integer Dx, Integer Centre,
                                      double S)
{
    const QFontMetrics fm(P.font());
    const Integer th = fm.height();
    P.setBackgroundMode(Qt::TransparentMode);
    const QPen linePen = P.pen();
    P.setPen(ToQColor(Opt(&TVWaveOptions::FontColor, 0xFFFFFF)));
    auto label = [&](Integer y, double v) {
        // drawText takes the baseline, so half the text height comes off and the ascent is added
        // to centre the label on y.
        P.drawText(Level.left() + Dx, y - th / 2 + fm.ascent(), QString::number(v, 'f', 2));
    };
    label(Centre, 0.0);
    // The labels divide by S, so without a positive scale the zero label is the one label drawn.
    if (S > 0) {
        Integer n = 0;
        // Stops before a label whose lower half would cross the bottom edge.
        for (Integer y = Centre + th + 12; y + th / 2 <= RectBottom(Level); y += th + 12) {
            label(y, -(y - Centre) / S);
            if (++n % 2 == 0) {
                P.setPen(linePen);
                P.drawLine(Wave.left(), y, RectRight(Wave) - 1, y);
                P.setPen(ToQColor(Opt(&TVWaveOptions::FontColor, 0xFFFFFF)));
            }
        }
        n = 0;
        // Ends one text height earlier than the mirrored condition would, which keeps the top of
        // the column free.
        for (Integer y = Centre - th - 12; y - th / 2 - th >= Level.top(); y -= th + 12) {
            label(y, (Centre - y) / S);
            if (++n % 2 == 0) {
                P.setPen(linePen);
                P.drawLine(Wave.left(), y, RectRight(Wave) - 1, y);
                P.setPen(ToQColor(Opt(&TVWaveOptions::FontColor, 0xFFFFFF)));
            }
        }
    }
    P.setPen(linePen);
    P.setBackgroundMode(Qt::OpaqueMode);
}

// Draws one pixel column at a time, with positive values above Centre because y grows downwards.
// BuildColumns must have run first, since it sets both the columns and FPeakMode.
void TWaveEditorPanel::DrawChannel(QPainter& P, const std::vector<TWaveColumn>& Cols, Integer Centre, double S)
{
    const TColor wave = Opt(&TVWaveOptions::WaveColor, 0xFFFFFF);
    const bool fade = VWaveOptions && VWaveOptions->AllowFade;
    QPen pen(ToQColor(wave), FWaveWidth, Qt::SolidLine);
    P.setPen(pen);
    // Both limits are needed: the vector bounds the index, while drawn ends the trace where the
    // visible frames end.
    const Integer last = std::min<Integer>(RectRight(FWaveRect), Integer(Cols.size()));
    const Integer drawn = FN <= 0 ? 0 : std::min<Integer>(last, FWaveRect.left() + RoundDoubleToInt(FN * FPixelsPerFrame));
    for (Integer x = FWaveRect.left(); x < drawn; ++x) {
        const TWaveColumn& c = Cols[size_t(x)];
        const Integer y1 = Centre - RoundDoubleToInt(S * c.A);
        const Integer y2 = FPeakMode ? Centre - RoundDoubleToInt(S * c.B) : y1;
        switch (FDrawStyle) {
        case dsLines:
            if (FPeakMode) {
                if (fade) {
                    // Louder columns come out brighter: the colour is multiplied by |A| + |B|. At
                    // a sum of 0.5 a component of 200 becomes 100; at 1.5 it would be 300 and is
                    // capped at 255.
                    const double k = std::fabs(c.A) + std::fabs(c.B);
                    auto scale = [k](int v) { return std::min(255, int(std::lrint(v * k))); };
                    pen.setColor(QColor(scale(RedOf(wave)), scale(GreenOf(wave)), scale(BlueOf(wave))));
                    P.setPen(pen);
                }
                // Two strokes from the centre line cover both values, whether they lie on opposite
                // sides or on the same one.
                P.drawLine(x, Centre, x, y1);
                P.drawLine(x, Centre, x, y2);
            } else {
                P.drawPoint(x, y1);
            }
            break;
        case dsPoints:
            P.drawPoint(x, FPeakMode ? y2 : y1);
            if (FPeakMode) P.drawPoint(x, y1);
            break;
        case dsSolid:
            P.drawLine(x, Centre, x, FPeakMode ? y2 : y1);
            if (FPeakMode) P.drawLine(x, Centre, x, y1);
            break;
        }
    }
}

// Paints the recording screen: a sine trace, a turning reel and one line of progress per recorded
// file. The animation moves one step per paint, so its speed follows how often the panel is
// repainted.
void TWaveEditorPanel::DrawRecording(QPainter& P)
{
    const QColor text = ToQColor(Opt(&TVWaveOptions::FontColor, 0xFFFFFF));
    const QFontMetrics fm(P.font());
    const Integer h = fm.boundingRect("gjkWWl").height();
    P.setPen(text);
    P.drawText(5, 5 + fm.ascent(), "RECORDING");
    if (!FShowRecordGraphics) return;
    const bool paused = FEditor->Paused();
    constexpr double twoPi = 6.2831855;
    double step = 0.01;
    // While paused, the phase and the frame counter stand still and the step is fixed, so repaints
    // show the same picture.
    if (!paused) {
        ++FFrameCounter;
        FPhase += FPhaseSpeed;
        // FPhaseSpeed stays well below a full turn, so one subtraction brings the phase back into
        // range. The same holds for the step in the loop below.
        if (FPhase >= twoPi) FPhase -= Single(twoPi);
        // About one paint in ten picks a new speed.
        if (Random01() < 0.1) FPhaseSpeed = Single(Random01());
        step = Random01() * 0.2;
    }
    P.setPen(ToQColor(Opt(&TVWaveOptions::WaveColor, 0xFFFFFF)));
    double phi = FPhase;
    for (Integer x = 5; x <= 149; ++x) {
        P.drawPoint(x, RoundDoubleToInt(std::sin(phi) * 16) + h + 23);
        phi += step;
        if (phi >= twoPi) phi -= twoPi;
    }
    // The two frames of the tape animation.
    const QRect reel(138, h + 7, 32, 32);
    P.setPen(text);
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(reel.adjusted(4, 4, -4, -4));
    const QPoint c = reel.center();
    // Odd and even counts differ by an eighth of a turn. The three spokes stand a third of a turn
    // apart, so the shift is visible and the reel seems to rotate.
    const double a = (FFrameCounter % 2) ? 0.0 : 0.785398;
    for (int k = 0; k < 3; ++k) {
        const double t = a + k * 2.0943951;
        P.drawLine(c, c + QPoint(int(std::lrint(10 * std::cos(t))), int(std::lrint(10 * std::sin(t)))));
    }
    P.setPen(text);
    const auto& rec = FEditor->Recorder();
    // Lines are h + 4 pixels apart: with h = 14 the first starts at 65 and the second at 83.
    for (Integer n = 0; n < rec.FileCount(); ++n)
        P.drawText(5, h + 51 + n * (h + 4) + fm.ascent(),
                   QString::fromStdString("Port [" + std::to_string(n) + "] :- " +
                                          FormatThousands(Integer(rec.File(n)->BytesWritten())) + " bytes done"));
}

// Renders the complete picture into FBitmap in one of three forms: a cross when no wave is open,
// the recording screen, or the wave itself. The wave is built in layers, where later ones cover
// earlier ones: background, frames, grid, centre lines, waveform, play line, selection.
void TWaveEditorPanel::DrawWave()
{
    QPainter P(&FBitmap);
    P.setFont(font());
    const QColor bg = ToQColor(Opt(&TVWaveOptions::BackgroundColor, 0));
    const QRect client = rect();
    TWaveFile* file = File();
    // File() is null without an editor, so past this test FEditor can be used without a further
    // check.
    if (!file || !file->IsOpen()) {
        P.fillRect(client, bg);
        P.setPen(ToQColor(Opt(&TVWaveOptions::MajorLineColor, 0xC0C0C0)));
        P.drawLine(0, 0, width() - 1, height() - 1);
        P.drawLine(width() - 1, 0, 0, height() - 1);
        return;
    }
    if (FEditor->Recording()) {
        P.fillRect(client, bg);
        DrawRecording(P);
        return;
    }
    const Integer b = FBorderWidth;
    // The offset grows with the zoom, so scrolling keeps pace with the enlarged trace: an offset
    // of 10 at zoom 6 moves the drawing by 15 pixels.
    const Integer yoff = RoundToInt(FYOffset * FYZoom * 0.25f);
    const Integer H = FWaveRect.height();
    const bool stereo = file->Info().Format.nChannels >= 2;
    P.fillRect(client, bg);
    if (VWaveOptions && VWaveOptions->AllowFade) {
        P.setBrush(ToQColor(TColor(VWaveOptions->FadeColor)));
        const Integer top = FWaveRect.top(), bottom = RectBottom(FWaveRect);
        const Integer l = FWaveRect.left(), r = RectRight(FWaveRect);
        // Mono gets two gradients that meet at the middle; stereo repeats the pair for each
        // channel, in quarters of the height.
        if (!stereo) {
            DrawShadeGradient(&P, RectLTRB(l, top, r, yoff + H / 2), 0, 0.75f);
            DrawShadeGradient(&P, RectLTRB(l, yoff + H / 2, r, bottom), 1, 0.75f);
        } else {
            const Integer q = H / 4;
            DrawShadeGradient(&P, RectLTRB(l, top, r, yoff + q), 0, 0.75f);
            DrawShadeGradient(&P, RectLTRB(l, yoff + q, r, yoff + 2 * q), 1, 0.75f);
            DrawShadeGradient(&P, RectLTRB(l, yoff + 2 * q, r, yoff + 3 * q), 0, 0.75f);
            DrawShadeGradient(&P, RectLTRB(l, yoff + 3 * q, r, bottom), 1, 0.75f);
        }
        P.setBrush(Qt::NoBrush);
    }
    // The rectangle is widened by the border on each side, so the bevel lies around the content
    // and not over it.
    auto frame = [&](const QRect& r) {
        DrawBevelFrame(&P, r.adjusted(-b, -b, b, b), RGBColor(0, 0, 0), 0x808080, 0xFFFFFF, b);
    };
    frame(FWaveRect);
    if (FShowLevels) frame(FLevelRect);
    if (FShowPosition) frame(FRulerRect);

    const QColor minor = ToQColor(Opt(&TVWaveOptions::MinorLineColor, 0xFFFFFF));
    const QColor major = ToQColor(Opt(&TVWaveOptions::MajorLineColor, 0xC0C0C0));
    const QColor text = ToQColor(Opt(&TVWaveOptions::FontColor, 0xFFFFFF));
    if (FShowPosition && FVertGridLines < FN) {
        const QFontMetrics fm(P.font());
        // The grid divides the visible frames evenly but is anchored to frame 0, so lines move
        // with the wave during scrolling. With FN 25000 and 8 lines, F is 3125 frames and S is
        // 62.5 pixels at 0.02 pixels per frame. For FPosition 10000 the ratio is 200 / 62.5 = 3.2,
        // rounded up to 4, so the first line stands 50 pixels in, at frame 12500.
        const double F = double(FN) / FVertGridLines;
        const double S = F * FPixelsPerFrame;
        const Integer k = RoundUpMagnitude(Single(FPosition * FPixelsPerFrame / S));
        double x = FWaveRect.left() + k * S - FPosition * FPixelsPerFrame;
        double fr = FPosition + (x - FWaveRect.left()) * FFramesPerPixel;
        while (x < RectRight(FWaveRect) && S > 0) {
            const Integer xi = RoundDoubleToInt(x);
            P.setPen(QPen(minor, 1, Qt::DotLine));
            P.drawLine(xi, FWaveRect.top(), xi, RectBottom(FWaveRect) - 1);
            const QString t = QString::number(std::lrint(fr));
            const Integer tw = fm.horizontalAdvance(t);
            // Centred on its line, but never cut off by the ruler's ends.
            const Integer left = std::clamp<Integer>(xi - tw / 2, FRulerRect.left(),
                                                     std::max<Integer>(FRulerRect.left(), RectRight(FRulerRect) - tw));
            P.setPen(text);
            const QRect tr(left, FRulerRect.top() + (FRulerRect.height() - fm.height()) / 2, tw, fm.height());
            if (left <= FRulerRect.left()) P.fillRect(tr, bg);
            P.drawText(tr.left(), tr.top() + fm.ascent(), t);
            // Frame and pixel advance together as doubles, so rounding each line to a pixel does
            // not add up along the ruler.
            fr += F;
            x += S;
        }
    }
    // Pixels for an amplitude of 1: zoom 6 gives 60 in mono and 30 for each stereo channel, which
    // has half the height. The trace and the level labels share this value and so agree.
    double s = FYZoom * 10.0;
    if (stereo) s *= 0.5;
    Integer cL, cR = 0;
    if (!stereo) {
        cL = FWaveRect.top() + H / 2 + yoff;
        P.setPen(QPen(major, 2, Qt::SolidLine));
        P.drawLine(FWaveRect.left(), cL, RectRight(FWaveRect) - 1, cL);
        if (FShowLevels) {
            P.setPen(QPen(minor, 1, Qt::DotLine));
            DrawLevelScale(P, FLevelRect, FWaveRect, b + 4, cL, s);
        }
    } else {
        // With H = 200 the channels are centred 50 and 150 pixels below the top and divided at
        // 100, all moved by yoff. A wave with more than two channels uses this layout too.
        cL = FWaveRect.top() + H / 4 + yoff;
        cR = FWaveRect.top() + 3 * (H / 4) + yoff;
        const Integer divider = FWaveRect.top() + H / 2 + yoff;
        P.setPen(QPen(major, 1, Qt::SolidLine));
        P.drawLine(FWaveRect.left(), cL, RectRight(FWaveRect) - 1, cL);
        P.drawLine(FWaveRect.left(), cR, RectRight(FWaveRect) - 1, cR);
        P.setPen(QPen(major, 2, Qt::SolidLine));
        P.drawLine(1, divider, width() - 1, divider);
        if (FShowLevels) {
            P.setPen(QPen(minor, 1, Qt::DotLine));
            // Each channel gets its own half of the level column, so the labels of one do not run
            // into the other.
            const Integer mid = FLevelRect.top() + FLevelRect.height() / 2 + yoff;
            const QRect upperL = RectLTRB(FLevelRect.left(), FLevelRect.top(), RectRight(FLevelRect), mid);
            const QRect lowerL = RectLTRB(FLevelRect.left(), mid, RectRight(FLevelRect), RectBottom(FLevelRect));
            const Integer wmid = FWaveRect.top() + H / 2;
            const QRect upperW = RectLTRB(FWaveRect.left(), FWaveRect.top(), RectRight(FWaveRect), wmid);
            const QRect lowerW = RectLTRB(FWaveRect.left(), wmid, RectRight(FWaveRect), RectBottom(FWaveRect));
            DrawLevelScale(P, upperL, upperW, b + 6, cL, s);
            DrawLevelScale(P, lowerL, lowerW, b + 6, cR, s);
        }
        P.setPen(text);
        // DrawLevelScale leaves the background mode opaque, which would put a filled box behind
        // the channel names.
        P.setBackgroundMode(Qt::TransparentMode);
        const QFontMetrics fm(P.font());
        P.drawText(10, 10 + fm.ascent(), "Left");
        P.drawText(10, divider + 10 + fm.ascent(), "Right");
    }
    // Must come before DrawChannel, which reads the columns and FPeakMode.
    BuildColumns();
    // High zoom or a large offset can push strokes beyond the wave; the clip keeps them off the
    // ruler and the level column.
    P.setClipRect(FWaveRect);
    DrawChannel(P, FLeft, cL, s);
    if (stereo) DrawChannel(P, FRight, cR, s);
    P.setClipping(false);
    const double play = FEditor->PlayPosition();
    if (play >= FPosition && play <= double(FPosition) + FN) {
        const Integer x = RoundDoubleToInt((play - FPosition) * FPixelsPerFrame);
        P.setPen(QPen(major, 1));
        P.drawLine(x, FWaveRect.top(), x, RectBottom(FWaveRect) - 1);
    }
    // The selection shows inverted.
    const Integer sx = LoopStartX(), ex = LoopEndX();
    if (ex > sx) {
        // Combining with white by exclusive or inverts the pixels underneath, so this has to
        // follow the other layers.
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        P.fillRect(QRect(sx, FWaveRect.top(), ex - sx, FWaveRect.height()), Qt::white);
        P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// A click below the wave sets the play position and starts no drag. Within the wave, the choice is
// made in order: start edge, end edge, inside the selection, new selection. An edge can be caught
// within 1 pixel; where both coincide, the start edge wins.
void TWaveEditorPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const Integer X = Integer(e->position().x()), Y = Integer(e->position().y());
    if (Y >= RectBottom(FWaveRect)) {
        if (FEditor) FEditor->SetPlayPosition(MouseFrame(X));
        update();
        return;
    }
    FDragging = true;
    FMoved = false;
    FDragStart = FDragEnd = FMoving = false;
    const Integer sx = LoopStartX(), ex = LoopEndX();
    if (std::abs(X - sx) <= 1) {
        FDragStart = true;
    } else if (std::abs(X - ex) <= 1) {
        FDragEnd = true;
    } else if (VWaveOptions && VWaveOptions->DragSelection && sx <= X && X < ex) {
        FMoving = true;
        // Distances from the pointer to both edges, kept so the selection does not jump to the
        // pointer. With edges at 100 and 180, a grab at 130 stores 30 and 50; moving to 200 asks
        // for edges at 170 and 250.
        FOffset1 = X - sx;
        FOffset2 = ex - X;
    } else {
        // Sets just the start; the end follows the pointer in mouseMoveEvent.
        FLoopStart = MouseFrame(X);
    }
    update();
}

// Without a drag it shows the resize cursor near an edge. During one it updates the selection held
// by this panel; the editor hears of it on release.
void TWaveEditorPanel::mouseMoveEvent(QMouseEvent* e)
{
    const Integer X = Integer(e->position().x());
    if (!FDragging) {
        const bool edge = std::abs(X - LoopStartX()) <= 1 || std::abs(X - LoopEndX()) <= 1;
        setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
    } else if (FEditor) {
        FMoved = true;
        const Integer f = MouseFrame(X);
        if (FDragStart) {
            if (f < FLoopEnd) FLoopStart = f;
            else {
                // When the pointer passes the opposite edge, the drag switches to that edge, which
                // keeps start and end in order. The branch for the end edge mirrors this.
                FDragStart = false;
                FDragEnd = true;
                FLoopEnd = f;
            }
        } else if (FDragEnd) {
            if (f > FLoopStart) FLoopEnd = f;
            else {
                FDragEnd = false;
                FDragStart = true;
                FLoopStart = f;
            }
        } else if (FMoving) {
            FLoopStart = MouseFrame(X - FOffset1);
            FLoopEnd = MouseFrame(X + FOffset2);
        } else {
            FLoopEnd = f;
        }
        update();
    }
    setToolTip(QString::number(MouseFrame(X)));
}

void TWaveEditorPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const Integer X = Integer(e->position().x());
    const bool was = FDragging;
    // A click without movement moves the start and keeps the old end. With 2000 to 5000 selected,
    // a click at 7000 gives 7000 and 5000, which NormalizeSelection turns into 5000 to 7000.
    if (FDragging && !FMoved && !FDragStart && !FDragEnd) FLoopStart = MouseFrame(X);
    FDragging = FDragStart = FDragEnd = FMoving = false;
    // A release that ends no drag, such as after a click below the wave, leaves the selection
    // alone. Normalizing comes before OnLoopChanged so that listeners read ordered ends.
    if (was) {
        NormalizeSelection();
        update();
        if (OnLoopChanged) OnLoopChanged(this);
    }
    setToolTip(QString());
}

void TWaveEditorPanel::contextMenuEvent(QContextMenuEvent* e)
{
    BuildPopupMenu();
    // popup returns at once, unlike exec, so the menu has to outlive this call; FPopup is a member
    // for that reason.
    FPopup->popup(e->globalPos());
}

void TWaveEditorPanel::SaveGraphic()
{
    const QString name = QFileDialog::getSaveFileName(this, "Save wave as graphic", QString(), "Bitmap Files (*.bmp)");
    if (name.isEmpty()) return;
    QString file = name;
    if (!file.contains('.')) file += ".bmp";
    QImage img(size(), QImage::Format_RGB32);
    // DrawWave paints into FBitmap, so a separate image takes its place for one drawing. The
    // second swap moves the result into img and restores the bitmap of the last paint.
    std::swap(img, FBitmap);
    DrawWave();
    std::swap(img, FBitmap);
    img.save(file, "BMP");
}
