import { render } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import "./choice-list.css";
import {
  choiceListReducer,
  INITIAL_CHOICE_LIST_STATE,
  selectedIndexOf,
  type ChoiceListEvent,
  type ChoiceListState,
} from "./choiceListState";
import { placeMenu, type MenuPlacement } from "./placeMenu";

export interface ChoiceOption<T> {
  value: T;
  label: string;
}

export interface ChoiceListProps<T> {
  value: T;
  options: readonly ChoiceOption<T>[];
  ariaLabel: string;
  disabled?: boolean;
  className?: string;
  onChange: (value: T) => void;
}

let controlCounter = 0;

function nextControlId(): string {
  controlCounter += 1;
  return `choice-list-${controlCounter}`;
}

function measurePlacement(button: HTMLElement, optionCount: number): MenuPlacement {
  const rect = button.getBoundingClientRect();
  return placeMenu(rect, { width: window.innerWidth, height: window.innerHeight }, optionCount);
}

// Scrolls the list by the least amount that shows the whole option.
function revealOption(list: HTMLElement, option: HTMLElement): void {
  const listRect = list.getBoundingClientRect();
  const optionRect = option.getBoundingClientRect();
  const viewTop = listRect.top + list.clientTop;
  const viewBottom = viewTop + list.clientHeight;
  if (optionRect.top < viewTop) list.scrollTop -= viewTop - optionRect.top;
  else if (optionRect.bottom > viewBottom) list.scrollTop += optionRect.bottom - viewBottom;
}

export function ChoiceList<T>({
  value,
  options,
  ariaLabel,
  disabled = false,
  className = "",
  onChange,
}: ChoiceListProps<T>) {
  const [id] = useState(nextControlId);
  const [state, setState] = useState<ChoiceListState>(INITIAL_CHOICE_LIST_STATE);
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const selectedIndex = selectedIndexOf(options, value);
  // Document listeners and handlers run between renders; they read the props and state current then.
  const live = useRef({ state, selectedIndex, options, onChange });
  live.current.selectedIndex = selectedIndex;
  live.current.options = options;
  live.current.onChange = onChange;

  function send(event: ChoiceListEvent): boolean {
    const { state: before, selectedIndex, options, onChange } = live.current;
    const context = { selectedIndex, optionCount: options.length };
    const transition = choiceListReducer(before, event, context);
    const after = transition.state;
    if (after.isOpen && (!before.isOpen || event.type === "SelectionChanged") && buttonRef.current) {
      setPlacement(measurePlacement(buttonRef.current, options.length));
    }
    live.current.state = after;
    setState(after);
    if (transition.chosenIndex !== undefined) onChange(options[transition.chosenIndex].value);
    return transition.handled;
  }

  // A new selection or option count while open re-places the list before the browser paints it.
  const shape = useRef({ selectedIndex, count: options.length });
  useLayoutEffect(() => {
    const changed = shape.current.selectedIndex !== selectedIndex || shape.current.count !== options.length;
    shape.current = { selectedIndex, count: options.length };
    if (changed && live.current.state.isOpen) send({ type: "SelectionChanged" });
  }, [selectedIndex, options.length]);

  useLayoutEffect(() => {
    if (!state.isOpen) return;
    const onPress = (event: Event) => {
      const target = event.target as Node | null;
      if (target && (buttonRef.current?.contains(target) || listRef.current?.contains(target))) return;
      send({ type: "OutsidePress" });
    };
    const onMove = () => {
      if (buttonRef.current) setPlacement(measurePlacement(buttonRef.current, live.current.options.length));
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("scroll", onMove, true);
    window.addEventListener("resize", onMove);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("scroll", onMove, true);
      window.removeEventListener("resize", onMove);
    };
  }, [state.isOpen]);

  // The list lives directly in the body, outside the panel's scrolling and clipping; it is created
  // when it opens and removed when it closes.
  const listShown = state.isOpen && placement !== null;
  useLayoutEffect(() => {
    if (!listShown) return;
    const list = document.createElement("div");
    list.id = `${id}-listbox`;
    list.className = "setting-select-menu";
    list.setAttribute("role", "listbox");
    // Keeps the focus on the button, so its blur doesn't remove the list before the click lands.
    list.addEventListener("mousedown", (event) => event.preventDefault());
    document.body.append(list);
    listRef.current = list;
    return () => {
      render(null, list);
      list.remove();
      listRef.current = null;
    };
  }, [listShown]);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || !placement) return;
    list.setAttribute("aria-label", ariaLabel);
    list.style.top = `${placement.top}px`;
    list.style.left = `${placement.left}px`;
    list.style.width = `${placement.width}px`;
    list.style.maxHeight = `${placement.maxHeight}px`;
    render(
      <>
        {options.map((option, index) => (
          <div
            key={index}
            id={`${id}-option-${index}`}
            class={index === state.highlightedIndex ? "setting-select-option is-active" : "setting-select-option"}
            role="option"
            aria-selected={option.value === value ? "true" : "false"}
            onPointerEnter={() => send({ type: "OptionPointerEnter", index })}
            onClick={() => send({ type: "OptionClick", index })}
          >
            {option.label}
          </div>
        ))}
      </>,
      list,
    );
  });

  useLayoutEffect(() => {
    const list = listRef.current;
    const option = list?.querySelector<HTMLElement>(`#${id}-option-${state.highlightedIndex}`);
    if (list && option) revealOption(list, option);
  }, [listShown, state.highlightedIndex]);

  const buttonClass = className ? `setting-select ${className}` : "setting-select";
  const label = options.length === 0 ? "選擇" : options[selectedIndex].label;

  return (
    <button
      ref={buttonRef}
      type="button"
      class={buttonClass}
      role="combobox"
      aria-label={ariaLabel}
      aria-haspopup="listbox"
      aria-expanded={state.isOpen ? "true" : "false"}
      aria-controls={`${id}-listbox`}
      aria-activedescendant={state.isOpen ? `${id}-option-${state.highlightedIndex}` : undefined}
      disabled={disabled}
      onClick={() => send({ type: "ButtonClick" })}
      onKeyDown={(event) => {
        if (send({ type: "ButtonKeyDown", key: event.key })) event.preventDefault();
      }}
      onBlur={() => send({ type: "ButtonBlur" })}
    >
      <span>{label}</span>
      <span class="setting-select-chevron" aria-hidden="true" />
    </button>
  );
}
