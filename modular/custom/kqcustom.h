// Custom processors: a module holding a design of its own. Every custom
// input module inside becomes an input of the processor outside, every
// custom output module an output; the outer ports carry the port modules'
// texts. The processor has no kernel: the compile resolves signals
// through it and its port modules to the modules inside, and static
// values pass through to the inside and back out.
#pragma once

#include <string>
#include <vector>

#include "modular/kqdesignfile.h"
#include "modular/kqprocessor.h"

class TCustomSignalProcessor;

// At most this many ports of each side: port modules with a higher index
// are not taken.
constexpr Integer kMaxCustomPortIndex = 1024;

// Commands of the processor's node menu (notify 16 with the id).
enum : Integer {
  kCustomCommandStructure = 3001,
  kCustomCommandPanel = 3002,
  kCustomCommandLoadPicture = 3003,
  kCustomCommandSavePicture = 3004,
  kCustomCommandClearPicture = 3005,
};

struct TKQModuleCommand {
  Integer Id;
  const char* Name;
  const char* Hint;
};

// What the designer does for the commands that open windows or dialogs.
// The designer installs it; without one those commands do nothing.
struct TKQCustomCommandHandler {
  virtual ~TKQCustomCommandHandler() = default;
  virtual void ShowStructure(TCustomSignalProcessor& Processor) = 0;
  virtual void ShowPanel(TCustomSignalProcessor& Processor) = 0;
  virtual void LoadPicture(TCustomSignalProcessor& Processor) = 0;
  virtual void SavePicture(TCustomSignalProcessor& Processor) = 0;
  // The processor is being destroyed while its structure window is open;
  // its inner design still exists during the call.
  virtual void ProcessorGone(TCustomSignalProcessor&) {}
};
void SetCustomCommandHandler(TKQCustomCommandHandler* Handler);

// The two port modules pass a signal on from one link: the outer input's
// (a custom input) or their own input's (a custom output).
class TKQCustomIO : public TSignalProcessor {
 public:
  TKQCustomIO();
  // The enclosing processor, set when the ports are renumbered.
  TCustomSignalProcessor* CustomProcessor = nullptr;
  // The outer port this module stands for.
  Integer PortIndex = 0;

  void CreateKernel(Integer Voice) override;
  // Port modules are plumbing: their values are the outer ones.
  void EvaluateStatic() override {}
  void GetLastValue(TKQValueRequest&) override {}
  bool ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  bool ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  void MarkInputsCritical(TKQBAse* Origin) override;
  void GetValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;

 protected:
  // The port the signal arrives at, and its live link (null when the
  // module or the port is muted or nothing is linked).
  virtual TKQIOPort* FeedingPort() = 0;
  virtual const TKQLink* FeedingLink() = 0;
};

class TKQCustomInput : public TKQCustomIO {
 public:
  TKQCustomInput();
  void InputChanged(TKQValueRequest& Request) override;
  void PropertiesChanged() override;

 protected:
  TKQIOPort* FeedingPort() override;
  const TKQLink* FeedingLink() override;
};

class TKQCustomOutput : public TKQCustomIO {
 public:
  TKQCustomOutput();
  void InputChanged(TKQValueRequest& Request) override;
  void PropertiesChanged() override;
  void CollectConsumers(Integer InputIndex, std::vector<std::pair<TKQBAse*, Integer>>& Out) override;

 protected:
  TKQIOPort* FeedingPort() override;
  const TKQLink* FeedingLink() override;
};

class TCustomSignalProcessor : public TSignalProcessor, public TKQInnerDesignHolder {
 public:
  bool TakesStoredPortCounts() const override { return true; }
  TCustomSignalProcessor();
  ~TCustomSignalProcessor() override;

  std::vector<TKQCustomInput*> InnerInputs;
  std::vector<TKQCustomOutput*> InnerOutputs;
  Byte StructureWindowOpen = 0;
  TKQList* InnerList = nullptr;

  static const std::vector<TKQModuleCommand>& Commands();

  TKQList* InnerDesign() override { return InnerList; }
  bool HasCustomPicture() const;
  bool PictureTransparent() const;
  bool PanelInParent() const;

  void AfterCreate() override;
  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text, Integer Param,
                 Integer Index) override;
  void InputChanged(TKQValueRequest& Request) override;
  bool ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  bool ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  TKQBAse* ResolveFeedbackSource(Integer InputIndex) override;
  void MarkInputsCritical(TKQBAse* Origin) override;
  void CollectConsumers(Integer InputIndex, std::vector<std::pair<TKQBAse*, Integer>>& Out) override;
  bool HasPanelControls() override;
  void GetValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;
  void GetLastValue(TKQValueRequest&) override {}
  bool HasActiveInput(Integer) override { return false; }
  void EvaluateStatic() override {}
  TKQBAse* InputProcessor(Integer InputIndex);

  void RenumberInnerInputs();
  void RenumberInnerOutputs();
  // Appends the outer ports the port modules call for (notify 2, 3, 5).
  void RebuildPorts();
  // A port module was deleted from the inner design: its outer port goes.
  void PortModuleDeleted(TKQCustomIO& Module);
  void CopyInnerInputToPort(Integer Index);
  void CopyInnerOutputToPort(Integer Index);
  void CopyPortToInnerInput(Integer Index);
  void CopyPortToInnerOutput(Integer Index);
  void RunCommand(Integer Id);

 private:
  template <class T>
  void Renumber(std::vector<T*>& Into, Integer TypeId);
};
