import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChoiceList } from "./ChoiceList";

const minutes = [1, 3, 5, 10].map((n) => ({ value: n, label: `${n} 分鐘` }));

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

function draw(value: number, onChange = vi.fn(), options = minutes) {
  act(() =>
    render(<ChoiceList value={value} options={options} ariaLabel="閒置多久後睡著" onChange={onChange} />, root),
  );
  return { button: root.querySelector("button")!, onChange };
}

function openWith(button: HTMLButtonElement) {
  act(() => button.click());
  return document.body.querySelector<HTMLElement>("[role=listbox]");
}

describe("ChoiceList", () => {
  it("draws the list in the body with the combobox wiring", () => {
    const { button } = draw(5);
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(button.hasAttribute("aria-activedescendant")).toBe(false);

    const list = openWith(button)!;
    expect(list.parentElement).toBe(document.body);
    expect(root.contains(list)).toBe(false);
    const listId = button.getAttribute("aria-controls");
    expect(list.id).toBe(listId);
    expect(listId).toMatch(/-listbox$/);
    const base = listId!.replace(/-listbox$/, "");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(button.getAttribute("aria-activedescendant")).toBe(`${base}-option-2`);
    expect(list.getAttribute("aria-label")).toBe("閒置多久後睡著");
    const options = [...list.querySelectorAll("[role=option]")];
    expect(options.map((o) => o.id)).toEqual([0, 1, 2, 3].map((i) => `${base}-option-${i}`));
    expect(options.map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "false", "true", "false"]);
    expect(options[2].className).toBe("setting-select-option is-active");
    expect(list.style.maxHeight).toMatch(/px$/);
  });

  it("a value not among the options shows the first label and selects nothing", () => {
    const { button } = draw(7);
    expect(button.textContent).toBe("1 分鐘");
    const list = openWith(button)!;
    const options = [...list.querySelectorAll("[role=option]")];
    expect(options.some((o) => o.getAttribute("aria-selected") === "true")).toBe(false);
    expect(button.getAttribute("aria-activedescendant")).toBe(options[0].id);
  });

  it("an empty option list shows 選擇", () => {
    const { button } = draw(1, vi.fn(), []);
    expect(button.textContent).toBe("選擇");
  });

  it("a click on an option reports its value and removes the list", () => {
    const { button, onChange } = draw(1);
    const list = openWith(button)!;
    const pressed = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    const option = list.querySelectorAll<HTMLElement>("[role=option]")[3];
    option.dispatchEvent(pressed);
    expect(pressed.defaultPrevented).toBe(true);
    act(() => option.click());
    expect(onChange).toHaveBeenCalledExactlyOnceWith(10);
    expect(document.body.querySelector("[role=listbox]")).toBeNull();
  });

  it("a new value while open moves the highlight to it", () => {
    const { button } = draw(1);
    openWith(button);
    act(() => {
      button.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
    });
    expect(button.getAttribute("aria-activedescendant")).toMatch(/-option-3$/);
    draw(3);
    expect(button.getAttribute("aria-activedescendant")).toMatch(/-option-1$/);
    expect(document.body.querySelector("[aria-selected=true]")!.textContent).toBe("3 分鐘");
  });

  it("gives every control its own ids", () => {
    const second = document.createElement("div");
    document.body.append(second);
    const { button } = draw(1);
    act(() => render(<ChoiceList value={1} options={minutes} ariaLabel="b" onChange={() => {}} />, second));
    expect(second.querySelector("button")!.getAttribute("aria-controls")).not.toBe(
      button.getAttribute("aria-controls"),
    );
    act(() => render(null, second));
    second.remove();
  });
});
