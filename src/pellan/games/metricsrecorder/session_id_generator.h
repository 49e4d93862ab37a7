// pellan/games/metricsrecorder/session_id_generator.h
//
// `SessionIdGenerator` names sessions; `BaseSessionIdGenerator` draws ids of
// 36 lowercase ASCII letters from one process-wide random generator seeded
// from the system's entropy. `Generate` may be called from any thread.

#ifndef PELLAN_GAMES_METRICSRECORDER_SESSION_ID_GENERATOR_H_
#define PELLAN_GAMES_METRICSRECORDER_SESSION_ID_GENERATOR_H_

#include <string>

namespace pellan {
namespace games {
namespace metricsrecorder {

class SessionIdGenerator {
 public:
  virtual ~SessionIdGenerator() = default;
  // Returns a new session id.
  virtual std::string Generate() = 0;
};

class BaseSessionIdGenerator : public SessionIdGenerator {
 public:
  // Returns 36 letters, each drawn uniformly from 'a' to 'z'.
  std::string Generate() override;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_SESSION_ID_GENERATOR_H_
