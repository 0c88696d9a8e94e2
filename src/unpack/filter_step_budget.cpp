/*
 * Turns the remaining balance, which overspending can make negative, into a run's step grant.
 */
#include "unpack/filter_step_budget.h"

#include "unpack/filter_vm.h"

FilterStepBudget filterStepBudget;

int32_t FilterStepBudget::StepsForRun() const {
  if (left_ <= 0) return 0;
  return left_ < VmStepLimit ? static_cast<int32_t>(left_) : VmStepLimit;
}
