#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/db/connection.h"
#include "common/variant.h"

namespace mg {

// Lets test failures show a Variant as "kind:text" instead of raw bytes.
inline void PrintTo(const Variant& v, std::ostream* os) {
  static const char* kNames[] = {"null", "bool", "int", "float", "decimal", "date", "text", "blob"};
  *os << kNames[static_cast<int>(v.kind())] << ":" << v.ToText();
}

namespace db {

// A statement observer for tests: records every statement a connection sends and fails (or
// stops the connection before) one chosen statement, by number or by a piece of its text.
// Install it with Connection::SetObserverForTesting (TZRConn::Conexion() gives the connection).
//
//   StatementFaults faults;
//   faults.FailWhenContains("insert into gva12", StatementObserver::Action::kStop);
//   conn.Conexion().SetObserverForTesting(&faults);
class StatementFaults : public StatementObserver {
 public:
  // Acts on statement number `number` (from 1; counted since installation).
  void FailAt(int64_t number, Action action = Action::kFail) {
    at_ = number;
    fragment_.clear();
    action_ = action;
  }
  // Acts on the first statement whose text contains `fragment` (ignoring case).
  void FailWhenContains(std::string fragment, Action action = Action::kFail) {
    at_ = 0;
    fragment_ = Lower(fragment);
    action_ = action;
  }

  Action OnStatement(int64_t number, std::string_view sql) override {
    statements.emplace_back(sql);
    bool hit = at_ > 0 ? number == at_
                       : !fragment_.empty() && Lower(sql).find(fragment_) != std::string::npos;
    if (!hit || fired_)
      return Action::kRun;
    fired_ = true;
    return action_;
  }

  std::vector<std::string> statements;  // every statement seen, in order

 private:
  static std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }

  int64_t at_ = 0;
  std::string fragment_;
  Action action_ = Action::kFail;
  bool fired_ = false;
};

}  // namespace db
}  // namespace mg
