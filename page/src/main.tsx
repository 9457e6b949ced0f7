import { render } from "preact";

// Placeholder until the player is drawn here.
render(<main class="player" />, document.getElementById("root")!);
