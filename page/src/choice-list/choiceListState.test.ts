import { describe, expect, it } from "vitest";
import {
  choiceListReducer,
  INITIAL_CHOICE_LIST_STATE,
  selectedIndexOf,
  type ChoiceListContext,
  type ChoiceListEvent,
} from "./choiceListState";

interface Step {
  event: ChoiceListEvent;
  isOpen: boolean;
  highlightedIndex: number;
  handled?: boolean;
  chosenIndex?: number;
}

const key = (key: string): ChoiceListEvent => ({ type: "ButtonKeyDown", key });

// Four options with the third selected, unless a scenario says otherwise.
const fourWithThird: ChoiceListContext = { optionCount: 4, selectedIndex: 2 };

const scenarios: { name: string; context?: ChoiceListContext; steps: Step[] }[] = [
  {
    name: "ArrowDown opens on the selection, then walks and wraps from the last to the first",
    steps: [
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 3, handled: true },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 0, handled: true },
    ],
  },
  {
    name: "ArrowUp opens on the selection, then walks and wraps from the first to the last",
    context: { optionCount: 4, selectedIndex: 0 },
    steps: [
      { event: key("ArrowUp"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: key("ArrowUp"), isOpen: true, highlightedIndex: 3, handled: true },
      { event: key("ArrowUp"), isOpen: true, highlightedIndex: 2, handled: true },
    ],
  },
  {
    name: "Home, End and Escape do nothing while closed",
    steps: [
      { event: key("Home"), isOpen: false, highlightedIndex: 0, handled: false },
      { event: key("End"), isOpen: false, highlightedIndex: 0, handled: false },
      { event: key("Escape"), isOpen: false, highlightedIndex: 0, handled: false },
    ],
  },
  {
    name: "Home and End jump while open, Escape closes",
    steps: [
      { event: key("Enter"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("Home"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: key("End"), isOpen: true, highlightedIndex: 3, handled: true },
      { event: key("Escape"), isOpen: false, highlightedIndex: 3, handled: true },
    ],
  },
  {
    name: "Enter opens and chooses the highlighted option",
    steps: [
      { event: key("Enter"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 3, handled: true },
      { event: key("Enter"), isOpen: false, highlightedIndex: 3, handled: true, chosenIndex: 3 },
    ],
  },
  {
    name: "Space opens and chooses, also the option already selected",
    steps: [
      { event: key(" "), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key(" "), isOpen: false, highlightedIndex: 2, handled: true, chosenIndex: 2 },
    ],
  },
  {
    name: "reopening highlights the selection again, not the last highlight",
    steps: [
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 3, handled: true },
      { event: key("Escape"), isOpen: false, highlightedIndex: 3, handled: true },
      { event: key("ArrowUp"), isOpen: true, highlightedIndex: 2, handled: true },
    ],
  },
  {
    name: "other keys keep their default action, open or closed",
    steps: [
      { event: key("Tab"), isOpen: false, highlightedIndex: 0, handled: false },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("a"), isOpen: true, highlightedIndex: 2, handled: false },
      { event: key("Tab"), isOpen: true, highlightedIndex: 2, handled: false },
    ],
  },
  {
    name: "the button toggles; pointer highlights and clicks choose",
    steps: [
      { event: { type: "ButtonClick" }, isOpen: true, highlightedIndex: 2 },
      { event: { type: "ButtonClick" }, isOpen: false, highlightedIndex: 2 },
      { event: { type: "ButtonClick" }, isOpen: true, highlightedIndex: 2 },
      { event: { type: "OptionPointerEnter", index: 1 }, isOpen: true, highlightedIndex: 1 },
      { event: { type: "OptionClick", index: 1 }, isOpen: false, highlightedIndex: 1, chosenIndex: 1 },
    ],
  },
  {
    name: "losing focus and pressing outside close",
    steps: [
      { event: { type: "ButtonClick" }, isOpen: true, highlightedIndex: 2 },
      { event: { type: "ButtonBlur" }, isOpen: false, highlightedIndex: 2 },
      { event: { type: "ButtonClick" }, isOpen: true, highlightedIndex: 2 },
      { event: { type: "OutsidePress" }, isOpen: false, highlightedIndex: 2 },
    ],
  },
  {
    name: "a closed list ignores the pointer on stale options",
    steps: [
      { event: { type: "OptionPointerEnter", index: 3 }, isOpen: false, highlightedIndex: 0 },
      { event: { type: "OptionClick", index: 3 }, isOpen: false, highlightedIndex: 0 },
    ],
  },
  {
    name: "a change of selection while open moves the highlight back to it",
    steps: [
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 2, handled: true },
      { event: key("Home"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: { type: "SelectionChanged" }, isOpen: true, highlightedIndex: 2 },
    ],
  },
  {
    name: "with no options the list opens but nothing can be chosen",
    context: { optionCount: 0, selectedIndex: 0 },
    steps: [
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: key("ArrowDown"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: key("End"), isOpen: true, highlightedIndex: 0, handled: true },
      { event: key("Enter"), isOpen: true, highlightedIndex: 0, handled: true },
    ],
  },
];

describe("choiceListReducer", () => {
  it.each(scenarios)("$name", ({ context = fourWithThird, steps }) => {
    let state = INITIAL_CHOICE_LIST_STATE;
    steps.forEach((step, index) => {
      const transition = choiceListReducer(state, step.event, context);
      const seen = {
        isOpen: transition.state.isOpen,
        highlightedIndex: transition.state.highlightedIndex,
        ...(step.handled === undefined ? {} : { handled: transition.handled }),
        ...(transition.chosenIndex === undefined ? {} : { chosenIndex: transition.chosenIndex }),
      };
      const { event: _event, ...expected } = step;
      expect(seen, `step ${index + 1}: ${JSON.stringify(step.event)}`).toEqual(expected);
      state = transition.state;
    });
  });
});

describe("selectedIndexOf", () => {
  const options = [{ value: 1 }, { value: 3 }, { value: 5 }];
  it.each([
    { name: "a listed value", value: 5, expected: 2 },
    { name: "a value not listed falls back to the first", value: 7, expected: 0 },
    { name: "equality is strict", value: "3" as unknown as number, expected: 0 },
  ])("$name", ({ value, expected }) => {
    expect(selectedIndexOf(options, value)).toBe(expected);
  });
});
