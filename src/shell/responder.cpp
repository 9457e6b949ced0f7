/*
 * Passes the first reply on to the target; the atomic exchange on state shared by copies lets
 * exactly one caller through.
 */
#include "shell/responder.hpp"

#include <utility>

namespace pelu::shell {

Responder::Responder(std::shared_ptr<Target> target) : shared_(std::make_shared<Shared>()) {
  shared_->target = std::move(target);
}

void Responder::operator()(Reply reply) const {
  if (shared_->answered.exchange(true)) return;
  shared_->target->deliver(std::move(reply));
}

bool Responder::answered() const { return shared_->answered; }

}  // namespace pelu::shell
