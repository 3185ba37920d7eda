// The change counts of a disk's folders: which looks a change makes stale, at every depth, and
// the folders read through, which are never answered from what was seen.
#include "platform/common/folder_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Change = FolderChanges::Change;

// Checks the stamps that FolderChanges gives for places, listings and entries. A table of looks
// and a table of changes drive the first test: it takes every look's stamp before and after each
// change and compares which ones moved with the set that the step names. The second test marks
// folders as read through and expects no stamp for the paths asked about inside them, while
// neighbours keep theirs.
struct Look {
  const char* name;
  std::function<std::optional<uint64_t>(const FolderChanges&)> stamp;
};

const Look kLooks[] = {
    {"place /d/c/W", [](const FolderChanges& f) { return f.place_stamp("/d/c/W"); }},
    {"place /d/c/W/SUB", [](const FolderChanges& f) { return f.place_stamp("/d/c/W/SUB"); }},
    {"place /d/c", [](const FolderChanges& f) { return f.place_stamp("/d/c"); }},
    {"listing /d/c/W", [](const FolderChanges& f) { return f.listing_stamp("/d/c/W"); }},
    {"listing /d/c", [](const FolderChanges& f) { return f.listing_stamp("/d/c"); }},
    {"entry /d/c/W/F", [](const FolderChanges& f) { return f.entry_stamp("/d/c/W/F"); }},
    {"entry /d/c/W/G", [](const FolderChanges& f) { return f.entry_stamp("/d/c/W/G"); }},
};

struct Step {
  std::function<void(FolderChanges&)> change;
  // Spelled exactly as in kLooks; a look missing from the set must keep its stamp.
  std::set<std::string> stale;  ///< the looks whose stamps it changes
};

TEST(FolderChanges, EachChangeMakesStaleWhatItCanAlterAndNothingElse) {
  // The kind of change decides the reach: Content on /d/c/W/F leaves "place /d/c/W" alone, while
  // Entries on the same path moves it and also "listing /d/c".
  const Step steps[] = {
      {[](FolderChanges& f) { f.changed("/d/c/W/F", Change::Content); },
       {"listing /d/c/W", "entry /d/c/W/F"}},
      {[](FolderChanges& f) { f.changed("/d/c/W/F", Change::Entries); },
       {"place /d/c/W", "place /d/c/W/SUB", "listing /d/c/W", "listing /d/c", "entry /d/c/W/F",
        "entry /d/c/W/G"}},
      {[](FolderChanges& f) { f.changed("/d/c/W/G/", Change::Content); },
       {"listing /d/c/W", "entry /d/c/W/G"}},
      // A change in a folder above all those changed so far still reaches every place below.
      {[](FolderChanges& f) { f.changed("/d/x", Change::Entries); },
       {"place /d/c/W", "place /d/c/W/SUB", "place /d/c", "listing /d/c/W", "listing /d/c",
        "entry /d/c/W/F", "entry /d/c/W/G"}},
      {[](FolderChanges& f) { f.changed("/d/c/W/SUB/Z", Change::Entries); },
       {"place /d/c/W/SUB", "listing /d/c/W"}},
      {[](FolderChanges& f) { f.changed("/elsewhere/F", Change::Entries); }, {}},
  };
  // Shared by all steps, so each one runs on top of the changes recorded before it.
  FolderChanges changes;
  for (size_t i = 0; i < std::size(steps); ++i) {
    std::vector<std::optional<uint64_t>> before;
    for (const Look& look : kLooks) before.push_back(look.stamp(changes));
    steps[i].change(changes);
    for (size_t l = 0; l < std::size(kLooks); ++l) {
      // Two empty stamps compare equal and would pass as unchanged.
      ASSERT_TRUE(kLooks[l].stamp(changes).has_value());
      // Fails both ways: on a stale look that kept its stamp and on an unrelated one that lost it.
      EXPECT_EQ(kLooks[l].stamp(changes) != before[l], steps[i].stale.count(kLooks[l].name) == 1)
          << "step " << i << ", " << kLooks[l].name;
    }
  }
}

TEST(FolderChanges, AFolderReadThroughHasNoStampAtAnyDepthBelowIt) {
  FolderChanges changes;
  // Recorded first, so that DEEP already has a change of its own when /d is read through below.
  changes.changed("/d/c/W/DEEP/F", Change::Entries);
  changes.read_through("/d/c/IN/");
  EXPECT_FALSE(changes.place_stamp("/d/c/IN"));
  EXPECT_FALSE(changes.place_stamp("/d/c/IN/SUB/MORE"));
  EXPECT_FALSE(changes.entry_stamp("/d/c/IN/F"));
  EXPECT_FALSE(changes.listing_stamp("/d/c/IN/SUB"));
  EXPECT_TRUE(changes.place_stamp("/d/c"));
  // INBOX only shares its first letters with IN; matching must stop at whole folder names.
  EXPECT_TRUE(changes.place_stamp("/d/c/INBOX"));
  changes.read_through("/d");
  EXPECT_FALSE(changes.place_stamp("/d/c/W/DEEP"));
}

}  // namespace
