import { act, render } from "@testing-library/react";
import { clockInterval, clockTimers, useNow } from "./clock";

function Probe({ id }: { id: number }) {
  const now = useNow();
  return <span data-probe={id}>{now}</span>;
}

describe("the shared clock", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs one timer for any number of rows and stops with the last one", () => {
    const view = render(
      <>
        {Array.from({ length: 200 }, (_, id) => (
          <Probe key={id} id={id} />
        ))}
      </>,
    );
    expect(clockTimers()).toBe(1);
    const before = Number(view.container.querySelector("[data-probe='0']")!.textContent);
    act(() => vi.advanceTimersByTime(clockInterval));
    const times = new Set([...view.container.querySelectorAll("[data-probe]")].map((node) => Number(node.textContent)));
    expect(times.size).toBe(1);
    expect([...times][0]).toBe(before + clockInterval);
    view.unmount();
    expect(clockTimers()).toBe(0);
  });
});
