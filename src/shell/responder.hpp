// How a request is answered: at once or later, from any thread, and only once.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "shell/value.hpp"

namespace pelu::shell {

// A request's outcome: the reply value, or the failure text the page receives unchanged.
using Reply = std::expected<Value, std::string>;

// The one way back to the page for one request. Copies answer the same request; the first answer
// counts and later ones are dropped. A request whose every responder is gone unanswered is rejected.
class Responder {
 public:
  // Where the answer goes; the shell's backend delivers it to the page on its main thread.
  class Target {
   public:
    virtual ~Target() = default;
    virtual void deliver(Reply reply) = 0;
  };

  explicit Responder(std::shared_ptr<Target> target);

  // Safe from any thread.
  void operator()(Reply reply) const;
  bool answered() const;

 private:
  struct Shared {
    std::shared_ptr<Target> target;
    std::atomic<bool> answered = false;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace pelu::shell
