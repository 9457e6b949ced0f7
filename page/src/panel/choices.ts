// The options the panel's choice lists offer, with their labels.
import type { ChoiceOption } from "../choice-list/ChoiceList";
import { IDLE_TRIGGER_MINUTES, RANDOM_TRIGGER_MINUTES, SLEEP_AFTER_CHOICES } from "../settings";

const OFF: ChoiceOption<number> = { value: 0, label: "關閉" };

export const SLEEP_AFTER_OPTIONS: readonly ChoiceOption<number>[] = SLEEP_AFTER_CHOICES.map((n) => ({
  value: n,
  label: `${n} 分鐘`,
}));

export const IDLE_TRIGGER_OPTIONS: readonly ChoiceOption<number>[] = [
  OFF,
  ...IDLE_TRIGGER_MINUTES.map((n) => ({ value: n, label: `${n} 分鐘` })),
];

export const RANDOM_TRIGGER_OPTIONS: readonly ChoiceOption<number>[] = [
  OFF,
  ...RANDOM_TRIGGER_MINUTES.map((n) => ({ value: n, label: `約 ${n} 分鐘` })),
];
