#pragma once
// Readable descriptions of variable IDs and command codes, of the kind an editor shows beside event
// commands (authoring side; the player does not call them).
#include <cstdint>
#include <string>

class Database;

// Where the names in the descriptions come from. The default names the variables as the variable viewer
// does, by the data names of SystemDb (types 14 + set, 4, 6 and 5), and takes the database names from UserDb,
// VariableDb and SystemDb.
class IdNameSource {
 public:
  virtual ~IdNameSource() = default;
  // set 0 is the normal variables, 1-9 the spare sets.
  virtual std::string VariableName(int32_t set, int32_t index) const;
  virtual std::string StringVariableName(int32_t index) const;
  virtual std::string SystemVariableName(int32_t index) const;
  virtual std::string SystemStringName(int32_t index) const;
  // The database of a range: IdRange::UserDb, IdRange::VariableDb or IdRange::SystemDb.
  virtual const Database& DatabaseOf(int32_t rangeBase) const;
};

// The long description of an ID (for a settings view).
std::string DescribeVariableId(int32_t id, const IdNameSource& names = IdNameSource{});

// What the caller of the short description expects the ID to name.
enum class ExpectedValue { Any, Integer, String };
// The short description of an ID (for a command line). An ID of the other kind than expected gives an error
// text instead.
std::string DescribeVariableIdShort(int32_t id, ExpectedValue expected = ExpectedValue::Any,
                                    const IdNameSource& names = IdNameSource{});

// False for the command codes whose lines have no settings to describe (the blank line, the ends of
// choices, branches and loops, and the commands without operands); true for every other code.
bool CommandCodeHasSettings(int32_t code);

// Replaces every database reference of a text ("\udb[t:d:c]", "\cdb[...]", "\sdb[...]") by the names of its
// type, data and content, joined by ":". References are parsed as message expansion parses them; a name
// that holds a reference itself is not expanded again.
std::string NameDatabaseReferences(const std::string& text, const IdNameSource& names = IdNameSource{});
