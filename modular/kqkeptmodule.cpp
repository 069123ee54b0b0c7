/*
 * Labels a placeholder module with the type number that could not be made and keeps that number as
 * its TypeId.
 */
#include "modular/kqkeptmodule.h"

TKQKeptModule::TKQKeptModule(Integer StoredType) {
  Name = "Unknown module type " + std::to_string(StoredType);
  Caption = "Unknown";
  Description = "A module of a type this program cannot make . It is kept and saved with the design , "
                "but plays nothing .";
  TypeId = StoredType;
}
