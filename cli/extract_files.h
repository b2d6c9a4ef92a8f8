// The file operations of `tolvex-cli extract`, all below one target folder
// and named by paths relative to it ('/' between folders, UTF-8). Nothing
// below the target is reached through a link: folders are walked one part
// at a time without following links (a part that is a link is refused),
// part files are created exclusively, and their times and read-only state
// are set through the open file, never through a name.
// extract_files_posix.cpp natively, extract_files_win32.cpp on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum EntryKind { entryMissing, entryFile, entryFolder, entryLink, entryOther };

enum JournalPresence { journalAbsent, journalPresent, journalUnreadable };

// What putting the written files in place needs (extract_commit.h): the
// target folder provides it, tests fake it.
class PlacementFiles {
 public:
  virtual ~PlacementFiles() = default;
  // What `relative` is, without following a link.
  virtual EntryKind kind(const std::string& relative) = 0;
  // Renames `from` to `to` within `folder`, never replacing an entry
  // already at `to`.
  virtual bool rename(const std::string& folder, const std::string& from, const std::string& to,
                      std::string* problem) = 0;
  // Removes a file (or link), read-only or not.
  virtual bool remove(const std::string& relative) = 0;
  // Removes an empty folder.
  virtual bool removeFolder(const std::string& relative) = 0;
  // `relative` as the user would name it, for messages.
  virtual std::string shown(const std::string& relative) const = 0;

  // The extraction's journal (unpack/commit_journal.h), a file of fixed
  // name in the target itself, held so that no other extraction into the
  // target can take it while this one runs. createJournal makes a new one
  // (never replacing anything); appendJournal adds to it, flushed to disk
  // when asked; readJournal takes one left behind, *problem saying why it
  // cannot (another extraction holds it, it is a link); removeJournal
  // closes and deletes the one taken or made.
  virtual bool createJournal(std::string* problem) = 0;
  virtual bool appendJournal(const std::string& text, bool flush, std::string* problem) = 0;
  virtual JournalPresence readJournal(std::string* text, std::string* problem) = 0;
  virtual void removeJournal() = 0;
};

class TargetFolder : public PlacementFiles {
 public:
  TargetFolder();
  ~TargetFolder();
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;

  // Opens the target folder `path` (as the user named it; a link there is
  // the user's choice and is followed), creating it and the folders above
  // it when missing.
  bool open(const std::string& path, std::string* problem);
  // Removes the folders open() made, innermost first, where they are empty.
  void removeCreatedRoot();

  // Checks, before anything is written, that no folder on the way to
  // `relative` is a link and, on Windows, that `relative` is none either
  // (a reparse point, or a file reached through a link): setting such a
  // file aside and deleting it would act on the file it names. Natively a
  // link at `relative` itself is set aside and removed as the link it is.
  bool checkNoLink(const std::string& relative, std::string* problem);
  // Creates the folder `relative` when missing (its parent must exist);
  // *made says whether it was created. Refuses a link or a file there.
  bool makeFolder(const std::string& relative, bool* made, std::string* problem);
  // Creates a new part file in `folder` ("" for the target itself),
  // exclusively, named by a fresh stem and journalPartSuffix, where no
  // set-aside file of that stem is either; `note` is told the stem just
  // before (false from it stops). Its name goes into *name.
  bool createPart(const std::string& folder, const std::function<bool(const std::string& stem)>& note,
                  std::string* name, std::string* problem);
  bool write(const uint8_t* data, uint32_t length, std::string* problem);
  // Gives the open file its stored MS-DOS date and time (local time) and,
  // from the cabinet attributes, its read-only state, then closes it.
  bool finish(uint16_t date, uint16_t time, uint16_t attributes, std::string* problem);
  // Closes an open file without more ado (after a failure).
  void abandon();

  EntryKind kind(const std::string& relative) override;
  bool rename(const std::string& folder, const std::string& from, const std::string& to, std::string* problem) override;
  bool remove(const std::string& relative) override;
  bool removeFolder(const std::string& relative) override;
  std::string shown(const std::string& relative) const override;
  bool createJournal(std::string* problem) override;
  bool appendJournal(const std::string& text, bool flush, std::string* problem) override;
  JournalPresence readJournal(std::string* text, std::string* problem) override;
  void removeJournal() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "folder/name", or "name" when `folder` is empty.
inline std::string joinRelative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}
