// Several files saved as one (a project and its banks): all old or all new
// as the program sees them, whatever moment a save is killed at.
//
// Each file is written for a temporary name beside its target; the batch
// holds the written files unnamed (or, from a writer that names its file
// itself, under that name) until every one is whole. Then a small record
// beside the project, listing every temporary file and its target, is
// written (whole, in one step) saying "prepared"; the files are given
// their temporary names; the record is written again saying "committed";
// the temporary files are renamed onto their targets one after another and
// the record is removed. A kill before the record leaves only the old
// files. Recover(), which the project's open and its next save run first,
// finishes what a later kill left: a prepared batch is undone (its
// temporary files removed, every old file kept), a committed one is
// completed (every file new). Recover() can be killed and run again at any
// point.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TSaveBatch {
 public:
  // The record of a batch goes beside Project, the batch's main file.
  explicit TSaveBatch(const std::string& Project);
  ~TSaveBatch();
  TSaveBatch(const TSaveBatch&) = delete;
  TSaveBatch& operator=(const TSaveBatch&) = delete;

  // The temporary file for Target: hidden, beside it, with the saving
  // process's id and Target's extension (the project's writer chooses its
  // layout by it). Every target is staged before Prepare.
  std::string Stage(const std::string& Target);
  // From now until Commit, the files saved for the temporary names are
  // held by the batch, unnamed. False (with Error) while another batch of
  // this process holds its files.
  bool Prepare(std::string* Error = nullptr);
  // Once every temporary file is written: records the batch, names its
  // files, records it as committed and renames every temporary file onto
  // its target. False (with Error) when a file is missing or cannot be
  // named or the record cannot be written, every old file then kept; or,
  // rarely, when a rename fails, the files not yet renamed then kept old.
  bool Commit(std::string* Error = nullptr);

  // What Recover found and did.
  enum class TRecovery {
    Nothing,        // no record; stray temporary files of dead savers removed
    Undone,         // a prepared batch: its temporary files removed
    Completed,      // a committed batch: every file put in place
    Busy,           // another running process is saving the batch
    Damaged,        // the record cannot be read: nothing changed
    Failed,         // a file could not be put in place: tried again later
  };
  // Finishes a batch of Project that a killed save left. Message says what
  // went wrong (Busy, Damaged, Failed), naming the file.
  static TRecovery Recover(const std::string& Project, std::string* Message = nullptr);

  // One file of a batch. Was is the target's file (its inode number) when
  // the batch began, 0 when there was none: a target found to be another
  // file was saved again since, and is not replaced by the older batch.
  struct TFile {
    std::string Temporary, Target;
    unsigned long long Was = 0;
  };
  // The record: which files a save of process Pid puts in place, and
  // whether every one of them is whole (Committed).
  struct TRecord {
    bool Committed = false;
    long Pid = 0;
    std::vector<TFile> Files;
  };
  // Written whole or not at all. False with Error.
  static bool WriteRecord(const std::string& Project, const TRecord& Record, std::string* Error = nullptr);
  // False with Why for a record that is damaged: one whose files are not
  // each an absolute target and its own temporary file is too.
  static bool ReadRecord(const std::string& Project, TRecord& Record, std::string* Why = nullptr);
  // The record's file beside Project.
  static std::string RecordName(const std::string& Project);
  // The temporary name a save of process Pid stages Target under.
  static std::string TemporaryName(const std::string& Target, long Pid);

 private:
  class THold;
  struct TStaged {
    TFile File;
    int Fd = -1;  // the written file while it is held unnamed
  };
  bool WriteOwnRecord(bool Committed, std::string* Error);
  bool Take(const std::string& Temporary, int Fd);
  void Discard();

  std::string FProject, FRecord;
  std::vector<TStaged> FStaged;
  std::unique_ptr<THold> FHold;  // set from Prepare to Commit
  bool FRecorded = false;
};
