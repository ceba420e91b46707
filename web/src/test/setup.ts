import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// On a busy machine a screen can take longer than Testing Library's default
// second to settle; the waits only end early, so a longer bound costs nothing.
configure({ asyncUtilTimeout: 5_000 });
