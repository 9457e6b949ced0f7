import { describe, expect, it } from "vitest";
import { placeMenu, type ButtonRect, type MenuPlacement, type Viewport } from "./placeMenu";

function button(top: number, left: number, width = 112, height = 28): ButtonRect {
  return { top, bottom: top + height, left, width };
}

const panelWindow: Viewport = { width: 260, height: 650 };

const cases: { name: string; button: ButtonRect; viewport: Viewport; options: number; expected: MenuPlacement }[] = [
  {
    name: "no room below a button at 600: opens above, its bottom 4 px over the button",
    button: button(572, 20),
    viewport: panelWindow,
    options: 6,
    expected: { top: 368, left: 20, width: 112, maxHeight: 220 },
  },
  {
    name: "a button at the top opens below, 4 px under it",
    button: button(10, 20),
    viewport: panelWindow,
    options: 6,
    expected: { top: 42, left: 20, width: 112, maxHeight: 220 },
  },
  {
    name: "a short list is only as tall as its options",
    button: button(600, 20),
    viewport: panelWindow,
    options: 2,
    expected: { top: 524, left: 20, width: 112, maxHeight: 220 },
  },
  {
    name: "fitting on neither side pulls the list up over the button",
    button: button(120, 20),
    viewport: { width: 260, height: 300 },
    options: 6,
    expected: { top: 92, left: 20, width: 112, maxHeight: 220 },
  },
  {
    name: "a viewport under 96 px still allows 80 px of list",
    button: button(30, 20),
    viewport: { width: 260, height: 90 },
    options: 6,
    expected: { top: 2, left: 20, width: 112, maxHeight: 80 },
  },
  {
    name: "an 84 px button gets a 112 px list",
    button: button(10, 20, 84),
    viewport: panelWindow,
    options: 4,
    expected: { top: 42, left: 20, width: 112, maxHeight: 220 },
  },
  {
    name: "a list never grows wider than the window less 16 px",
    button: button(10, 0, 300),
    viewport: panelWindow,
    options: 4,
    expected: { top: 42, left: 8, width: 244, maxHeight: 220 },
  },
  {
    name: "a list that would pass the right edge ends 8 px from it",
    button: button(10, 200, 84),
    viewport: panelWindow,
    options: 4,
    expected: { top: 42, left: 140, width: 112, maxHeight: 220 },
  },
  {
    name: "a list never starts left of 8 px, even in a window narrower than it",
    button: button(10, 30, 84),
    viewport: { width: 100, height: 650 },
    options: 4,
    expected: { top: 42, left: 8, width: 96, maxHeight: 220 },
  },
];

describe("placeMenu", () => {
  it.each(cases)("$name", ({ button, viewport, options, expected }) => {
    expect(placeMenu(button, viewport, options)).toEqual(expected);
  });
});
