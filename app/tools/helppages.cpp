/*
 * Builds HTML help pages by creating each built-in card and design module once, copying its texts
 * and parameters or ports into plain records, and deleting the object. The records are grouped by
 * help context number, and each group becomes one page, so cards or modules that pass the same
 * context share a file. The section writers then append HTML to a stream, passing the collected
 * texts through HtmlText. Cards are rendered before modules, because a context used by both
 * belongs to the card page.
 */
#include "app/tools/helppages.h"

#include <sstream>
#include <vector>

#include "modular/kqbase.h"
#include "modular/kqfactory.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/tonecell.h"

namespace {

// What a page needs from one card, held by value so that the card can be deleted before its group
// is rendered. Empty texts are kept empty here; CardSection chooses the replacements.
struct TCardInfo {
  std::string Library, Name, Description, Author, Preset;
  Byte Kind = 0;
  std::vector<TToneCellController> Params;
};

// The module counterpart of TCardInfo. Each port is a pair of name and description, in the
// module's own port order.
struct TModuleInfo {
  std::string ClassName, Name, Caption, Description;
  std::vector<std::pair<std::string, std::string>> Inputs, Outputs;
};

const char* KindText(Byte Kind) {
  switch (Kind) {
    case kCardKindMaster: return "the master card";
    case kCardKindInstrument: return "an instrument card";
    case kCardKindEffect: return "an effect card";
    default: return "a card";
  }
}

// Opens the html and body elements that kFoot closes, so a page must end with kFoot. The generator
// mark goes in unescaped because helpgen searches an existing file for exactly that text before it
// overwrites it; without it a generated page would be taken for a handwritten one.
std::string Head(const std::string& Title) {
  return "<html>\n<head><meta name=\"generator\" content=\"" + std::string(kHelpGenMark) + "\"><title>" + HtmlText(Title) +
         "</title></head>\n<body>\n<h1>" + HtmlText(Title) + "</h1>\n";
}

const char* const kFoot = "<hr>\n<p><a href=\"index.html\">Contents</a></p>\n</body>\n</html>\n";

// The card window, menu and keys every card shares.
const char* const kCardUse =
    "<h2>Working with the card</h2>\n"
    "<p>Add the card to a project's rack with the rack window's card list, link its output to the master "
    "card (or to an effect) and give a synth track the card as its output. Notes played on the track reach "
    "the card's voices; effects take the audio of the cards linked into them.</p>\n"
    "<p>Double-click the card in the rack to open its card window: one control per parameter, with the "
    "value shown beside it. Drag a control or turn the mouse wheel over it to change it; the change is heard "
    "at once and stored with the project. Each parameter listens to the MIDI controller shown in its row, so "
    "a keyboard's knobs can play it.</p>\n"
    "<p>Right-click the card for its menu: <b>Center Pan</b>, <b>Random Pan</b>, <b>Solo</b>, <b>Mute</b>, "
    "<b>Parameters</b>, <b>Properties</b> (caption and description), <b>Delete</b>, <b>About</b> and "
    "<b>Help ...</b>, which opens this page. Presets are loaded and saved from the card window's preset "
    "list. See <a href=\"1046.html\">Tonecell cards</a> for the rack as a whole.</p>\n";

// Own means the page is about this card alone: the h1 from Head already names it, so the h2 is
// left out and the parameter heading moves up from h3 to h2.
void CardSection(std::ostringstream& Out, const TCardInfo& C, bool Own) {
  if (!Own) Out << "<h2>" << HtmlText(C.Name) << "</h2>\n";
  Out << "<p>" << HtmlText(C.Description.empty() ? C.Name : C.Description) << "</p>\n";
  Out << "<p>" << HtmlText(C.Name) << " is " << KindText(C.Kind) << " of the rack";
  if (!C.Author.empty()) Out << ", by " << HtmlText(C.Author);
  Out << ". Its presets are kept in &quot;" << HtmlText(C.Preset.empty() ? std::string("(none)") : C.Preset)
      << "&quot;; its library name is &quot;" << HtmlText(C.Library) << "&quot;.</p>\n";
  if (C.Params.empty()) return;
  Out << (Own ? "<h2>Parameters</h2>\n" : "<h3>Parameters</h3>\n");
  Out << "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\n"
         "<tr><th>#</th><th>Parameter</th><th>Range</th><th>Default</th><th>What it sets</th></tr>\n";
  // The number printed is the zero-based index into the card's controller table, so the first row
  // is 0.
  for (size_t i = 0; i < C.Params.size(); ++i) {
    const TToneCellController& P = C.Params[i];
    const std::string Name = P.Name.Str();
    const std::string Description = P.Description.Str();
    Out << "<tr><td>" << i << "</td><td>" << HtmlText(Name) << "</td><td>" << P.Min << " .. " << P.Max
        << "</td><td>" << P.Default << "</td><td>" << HtmlText(Description.empty() ? Name : Description)
        << "</td></tr>\n";
  }
  Out << "</table>\n";
}

void PortList(std::ostringstream& Out, const char* Title,
              const std::vector<std::pair<std::string, std::string>>& Ports) {
  Out << "<p><b>" << Title << ":</b> ";
  if (Ports.empty()) Out << "none";
  for (size_t i = 0; i < Ports.size(); ++i) {
    if (i) Out << "; ";
    Out << HtmlText(Ports[i].first);
    // The description is added in brackets when it says more than the name: a port "A" described
    // as "B" prints "A (B)", while one described as "A" or not at all prints "A".
    if (!Ports[i].second.empty() && Ports[i].second != Ports[i].first) Out << " (" << HtmlText(Ports[i].second) << ")";
  }
  Out << ".</p>\n";
}

// The structure editor's keys and menu every module shares.
const char* const kModuleUse =
    "<h2>Working with the module</h2>\n"
    "<p>Place the module in a design from the structure editor's module palette and wire its ports: drag "
    "from an output to an input. Right-click the module for its menu: <b>Properties</b> (caption, "
    "description and the module's own settings), <b>Delete</b>, the panel commands that make controls "
    "for its inputs, and <b>Help...</b>, which opens this page. Inputs left unconnected keep the value set "
    "in the properties or by a panel control. See <a href=\"1205.html\">Tonecell Designer</a>.</p>\n";

void ModuleSection(std::ostringstream& Out, const TModuleInfo& M, bool Own) {
  const std::string Title = M.Caption.empty() ? M.Name : M.Caption;
  if (!Own) Out << "<h2>" << HtmlText(Title) << "</h2>\n";
  Out << "<p>" << HtmlText(M.Description.empty() ? Title : M.Description) << "</p>\n";
  Out << "<p>Module name &quot;" << HtmlText(M.Name) << "&quot; (" << HtmlText(M.ClassName) << ").</p>\n";
  PortList(Out, "Inputs", M.Inputs);
  PortList(Out, "Outputs", M.Outputs);
}

// The result is appended to Out, not returned. Null ports are skipped, so a position in Out can
// differ from the module's port index.
std::string Ports(const std::vector<TKQIOPort*>& In, std::vector<std::pair<std::string, std::string>>& Out) {
  for (const TKQIOPort* P : In)
    if (P) Out.emplace_back(P->Name, P->Description);
  return {};
}

}  // namespace

// Works byte by byte on Latin-1, where the byte value is also the Unicode code point: 0xE9 becomes
// "&#233;". The loop variable must be unsigned, since a signed char would make such bytes negative
// and they would be dropped. Control characters other than newline and tab are left out. UTF-8
// input would come out wrong, one reference per byte.
std::string HtmlText(const std::string& Text) {
  std::string Out;
  for (unsigned char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default:
        if (C >= 128) Out += "&#" + std::to_string(C) + ";";
        else if (C >= 32 || C == '\n' || C == '\t') Out += char(C);
    }
  }
  return Out;
}

std::map<std::string, std::string> MakeCardAndModulePages() {
  std::map<Integer, std::vector<TCardInfo>> Cards;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    TToneCellFactory F = ToneCellFactory(E.FactoryName);
    // A missing factory or a null card skips the table entry, so it gets no section.
    TToneCell* Card = F ? CardOf(F()) : nullptr;
    if (!Card) continue;
    // The rack fills the parameter table when it takes a card in.
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    TCardInfo I;
    I.Library = E.LibraryName;
    I.Name = Card->FName;
    I.Description = Card->FDescription;
    I.Author = Card->FAuthor;
    I.Preset = Card->FPresetFile;
    I.Kind = Card->FKind;
    // Copies the parameters in use, with the count held between 0 and the table size. With 16
    // controllers, a count of 5 copies 5, 20 copies 16 and -1 copies none.
    I.Params.assign(Card->FControllers.begin(),
                    Card->FControllers.begin() + std::min<size_t>(Card->FControllers.size(), size_t(std::max(0, Card->FParamCount))));
    Cards[Card->FHelpContext].push_back(std::move(I));
    delete Card;
  }
  std::map<Integer, std::vector<TModuleInfo>> Modules;
  for (const TKQModuleType& T : KQModuleTypes()) {
    TKQBAse* M = T.Create ? T.Create() : nullptr;
    if (!M) continue;
    TModuleInfo I;
    I.ClassName = T.ClassName;
    I.Name = M->Name;
    I.Caption = M->Caption;
    I.Description = M->Description;
    Ports(M->Inputs, I.Inputs);
    Ports(M->Outputs, I.Outputs);
    // HelpId has to be read before the module is deleted below.
    Modules[M->HelpId].push_back(std::move(I));
    delete M;
  }

  std::map<std::string, std::string> Pages;
  // Groups exist only through push_back, so List is never empty and front() is valid; it is the
  // first card of that context in table order.
  for (auto& [Context, List] : Cards) {
    std::ostringstream Out;
    const bool One = List.size() == 1;
    if (Context == 1046) {
      Out << Head("Tonecell cards");
      Out << "<p>The cards are the instruments and effects of a project's rack. A project has one rack; "
             "its master card at the end feeds the audio output, and every card whose output is linked "
             "into it (directly or through effects) is heard. The cards below share this page; the others "
             "have pages of their own, listed on the <a href=\"index.html\">contents</a> page.</p>\n";
      Out << kCardUse;
    } else {
      Out << Head(One ? List.front().Name : List.front().Name + " and related cards");
    }
    // Context 1046 has a general h1, so even a single card there needs its own h2.
    for (const TCardInfo& C : List) CardSection(Out, C, One && Context != 1046);
    // Page 1046 already carries this text ahead of its cards.
    if (Context != 1046) Out << kCardUse;
    Out << kFoot;
    Pages[std::to_string(Context) + ".html"] = Out.str();
  }
  for (auto& [Context, List] : Modules) {
    // File names come from the context alone, so a module page here would replace the card page
    // stored under the same key.
    if (Cards.count(Context)) continue;  // a card's page comes first
    std::ostringstream Out;
    const bool One = List.size() == 1;
    const std::string First = List.front().Caption.empty() ? List.front().Name : List.front().Caption;
    // A lone module gives its name to the title even under 1090; the general title is for two or
    // more. Otherwise the first module in catalogue order names the group.
    Out << Head(One ? First + " module" : Context == 1090 ? std::string("Design modules") : First + " and related modules");
    if (Context == 1090)
      Out << "<p>The modules of the modular designer are wired into a structure that plays as a card. "
             "These modules share this page.</p>\n";
    for (const TModuleInfo& M : List) ModuleSection(Out, M, One);
    Out << kModuleUse << kFoot;
    Pages[std::to_string(Context) + ".html"] = Out.str();
  }
  return Pages;
}
