// The switch and the multi-switch: panel modules that route a design by
// their position ("Switch Index"). They compute nothing: when the design is
// compiled, what reads a switch's output is wired straight to the source of
// the selected input, so moving a switch is a recompile (notify 29), made on
// the GUI thread and swapped in. A multi-switch with "Process All" set
// instead computes every input and copies the selected group per block.
#pragma once

#include <string>

#include "modular/panel/kqguicontrol.h"

class TKQSwitchBase : public TKQGuiControl {
 public:
  bool TakesStoredPortCounts() const override { return true; }
  TKQSwitchBase();

  Single GetMaximum() override;
  Single GetMinimum() override;
  Single GetControlValue() override;
  Single GetIncrement() override;
  bool IsSwitch() const override { return true; }

  bool ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  bool ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) override;
  void MarkInputsCritical(TKQBAse* Origin) override;
  void CollectConsumers(Integer InputIndex,
                        std::vector<std::pair<TKQBAse*, Integer>>& Out) override;
  void GetValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;
  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text, Integer Param,
                 Integer Index) override;
  void PropertiesChanged() override;

  Integer SwitchIndex();
  Integer Positions();
  virtual Integer Sections() { return 1; }
  // Whether the switch routes (false: a multi-switch computing all).
  virtual bool Routes() { return true; }
  // The input that output Output passes now.
  Integer SelectedInput(Integer Output);
  // The last resolve found a source (the node's LED shows it).
  Byte SourceFound = 0;

 protected:
  bool ConvertOldDesign() override;
  bool FormatControlValue(Single X, std::string& Text) override;
  virtual void RepairPorts() = 0;
  // An input as the repair appends it.
  void AppendInput(const char* Name, const char* ShortName);
  void TrimInputs(Integer Count);
  void ClampSwitchIndex();

 private:
  template <class F>
  bool ResolveSelected(TKQBAse*& Module, Integer& OutputIndex, Integer Voices, F&& Resolve);
};

class TKQSwitch : public TKQSwitchBase {
 public:
  TKQSwitch();
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;

 protected:
  Integer SizePropertyIndex() const override { return 2; }
  void RepairPorts() override;
};

class TKQMultiSwitch : public TKQSwitchBase {
 public:
  TKQMultiSwitch();

  Integer Sections() override;
  bool Routes() override;

  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void InputChanged(TKQValueRequest& Request) override;
  void EvaluateStatic() override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;

 protected:
  Integer SizePropertyIndex() const override { return 3; }
  void RepairPorts() override;
};
