// Where the floating list goes, in viewport pixels: below its button when there is room, otherwise
// above it, always kept 8 px inside the window's edges.

export interface MenuPlacement {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
}

export interface ButtonRect {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

export interface Viewport {
  width: number;
  height: number;
}

const EDGE = 8;
const GAP = 4;
const OPTION_HEIGHT = 32;
const LIST_PADDING = 8;

export function placeMenu(button: ButtonRect, viewport: Viewport, optionCount: number): MenuPlacement {
  const maxHeight = Math.min(220, Math.max(80, viewport.height - 16));
  const expectedHeight = Math.min(maxHeight, optionCount * OPTION_HEIGHT + LIST_PADDING);
  const spaceBelow = viewport.height - button.bottom;
  const opensAbove = spaceBelow < expectedHeight + EDGE && button.top > expectedHeight + EDGE;
  // Fitting on neither side pulls the list up over its button so its bottom stays inside.
  const top = opensAbove
    ? Math.max(EDGE, button.top - expectedHeight - GAP)
    : Math.min(viewport.height - expectedHeight - EDGE, button.bottom + GAP);
  const width = Math.min(Math.max(button.width, 112), Math.max(96, viewport.width - 16));
  const left = Math.max(EDGE, Math.min(button.left, viewport.width - width - EDGE));
  return { top, left, width, maxHeight };
}
