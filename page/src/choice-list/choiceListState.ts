// Open/close/highlight logic of a choice list as a pure reducer over named events, so the keyboard
// and pointer behaviour can be replayed step by step without a DOM.

export interface ChoiceListState {
  isOpen: boolean;
  highlightedIndex: number;
}

export type ChoiceListEvent =
  | { type: "ButtonClick" }
  | { type: "ButtonKeyDown"; key: string }
  | { type: "ButtonBlur" }
  | { type: "OutsidePress" }
  | { type: "OptionPointerEnter"; index: number }
  | { type: "OptionClick"; index: number }
  // The selected option or the number of options changed while the list is open.
  | { type: "SelectionChanged" };

export interface ChoiceListContext {
  selectedIndex: number;
  optionCount: number;
}

export interface ChoiceListTransition {
  state: ChoiceListState;
  // The option to report through `onChange`; the list is already closed in `state`.
  chosenIndex?: number;
  // The key's default action is to be suppressed.
  handled: boolean;
}

export const INITIAL_CHOICE_LIST_STATE: ChoiceListState = { isOpen: false, highlightedIndex: 0 };

export function selectedIndexOf<T>(options: readonly { value: T }[], value: T): number {
  const index = options.findIndex((option) => option.value === value);
  return index < 0 ? 0 : index;
}

function unchanged(state: ChoiceListState, handled = false): ChoiceListTransition {
  return { state, handled };
}

function openList(context: ChoiceListContext): ChoiceListState {
  return { isOpen: true, highlightedIndex: context.selectedIndex };
}

function close(state: ChoiceListState): ChoiceListState {
  return { ...state, isOpen: false };
}

function chooseOption(state: ChoiceListState, index: number, context: ChoiceListContext): ChoiceListTransition {
  if (index < 0 || index >= context.optionCount) return unchanged(state, true);
  return { state: close(state), chosenIndex: index, handled: true };
}

function highlight(state: ChoiceListState, index: number): ChoiceListState {
  return { ...state, highlightedIndex: index };
}

// Wraps at both ends; with no options there is nothing to move to.
function step(state: ChoiceListState, delta: number, count: number): ChoiceListState {
  if (count === 0) return state;
  return highlight(state, (state.highlightedIndex + delta + count) % count);
}

function keyWhileClosed(state: ChoiceListState, key: string, context: ChoiceListContext): ChoiceListTransition {
  switch (key) {
    case "ArrowDown":
    case "ArrowUp":
    case "Enter":
    case " ":
      return { state: openList(context), handled: true };
    default:
      return unchanged(state);
  }
}

function keyWhileOpen(state: ChoiceListState, key: string, context: ChoiceListContext): ChoiceListTransition {
  const count = context.optionCount;
  switch (key) {
    case "ArrowDown":
      return { state: step(state, 1, count), handled: true };
    case "ArrowUp":
      return { state: step(state, -1, count), handled: true };
    case "Home":
      return { state: highlight(state, 0), handled: true };
    case "End":
      return { state: highlight(state, Math.max(0, count - 1)), handled: true };
    case "Enter":
    case " ":
      return chooseOption(state, state.highlightedIndex, context);
    case "Escape":
      return { state: close(state), handled: true };
    default:
      return unchanged(state);
  }
}

export function choiceListReducer(
  state: ChoiceListState,
  event: ChoiceListEvent,
  context: ChoiceListContext,
): ChoiceListTransition {
  switch (event.type) {
    case "ButtonClick":
      return unchanged(state.isOpen ? close(state) : openList(context));
    case "ButtonKeyDown":
      return state.isOpen ? keyWhileOpen(state, event.key, context) : keyWhileClosed(state, event.key, context);
    case "ButtonBlur":
    case "OutsidePress":
      return unchanged(close(state));
    case "OptionPointerEnter":
      return unchanged(state.isOpen ? highlight(state, event.index) : state);
    case "OptionClick":
      return state.isOpen ? chooseOption(state, event.index, context) : unchanged(state);
    case "SelectionChanged":
      return unchanged(state.isOpen ? openList(context) : state);
  }
}
