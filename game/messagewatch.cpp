/*
 * Passes each container message on to a list of observers, in the order added, through one hook
 * set while the list is not empty.
 */
#include "game/messagewatch.h"

#include <algorithm>
#include <vector>

#include "host/types.h"

namespace {

std::vector<ComponentContainer::MessageObserver>& Observers() {
  // Built on the first call, so static initialisers elsewhere can already use it.
  static std::vector<ComponentContainer::MessageObserver> sObservers;
  return sObservers;
}

void Dispatch(const ComponentContainer* container, u32 msg) {
  // An observer must not add or remove observers here: that can invalidate the loop's iterators.
  for (const ComponentContainer::MessageObserver observer : Observers()) observer(container, msg);
}

}  // namespace

void MessageWatch_Add(ComponentContainer::MessageObserver observer) {
  std::vector<ComponentContainer::MessageObserver>& observers = Observers();
  if (observer == nullptr || std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
  observers.push_back(observer);
  ComponentContainer::SetMessageObserver(Dispatch);
}

void MessageWatch_Remove(ComponentContainer::MessageObserver observer) {
  std::vector<ComponentContainer::MessageObserver>& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
  if (observers.empty()) ComponentContainer::SetMessageObserver(nullptr);
}
