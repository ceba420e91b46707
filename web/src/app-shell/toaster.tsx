// The toasts at the bottom of the window, over the Radix toast primitives.

import * as ToastPrimitive from "@radix-ui/react-toast";
import { CircleAlert, CircleCheck, Info, LoaderCircle, TriangleAlert, X } from "lucide-react";
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { allowedLink } from "@/desktop/platform";
import { useTranslation } from "react-i18next";
import { cn, matchesCommandShortcut } from "@/ui";
import { toast, type Toast, type ToastKind } from "./toast";

const icons: Record<ToastKind, typeof Info> = {
  success: CircleCheck,
  error: CircleAlert,
  warning: TriangleAlert,
  info: Info,
  loading: LoaderCircle,
};

const iconClasses: Record<ToastKind, string> = {
  success: "text-success",
  error: "text-destructive",
  warning: "text-amber-600 dark:text-amber-400",
  info: "",
  loading: "animate-spin text-muted-foreground",
};

function inverted(entry: Toast): boolean {
  return entry.kind === "info" || (entry.kind === "success" && entry.action !== undefined);
}

/**
 * The address of a link action: a path of the application itself, or an
 * http, https, mailto or tel address; anything else makes the action a button.
 */
export function toastLink(href: string | undefined): string | undefined {
  if (href === undefined) return undefined;
  if (href.startsWith("/") && !href.startsWith("//") && !href.startsWith("/\\")) return href;
  return allowedLink(href) ?? undefined;
}

/** How long a closed toast is kept at most for its exit animation, should the animation never report its end. */
const leaveLimit = 1_000;

function ToastItem({ entry, open, onLeft }: { entry: Toast; open: boolean; onLeft: (id: string) => void }) {
  const { t } = useTranslation();
  const [paused, setPaused] = useState(false);
  const Icon = icons[entry.kind];
  const dark = inverted(entry);
  const action = entry.action;
  const run = () => toast.runToastAction(entry.id);
  const finite = Number.isFinite(entry.duration);
  const href = toastLink(action?.href);

  return (
    <ToastPrimitive.Root
      open={open}
      onAnimationEnd={(event) => {
        if (!open && event.target === event.currentTarget) onLeft(entry.id);
      }}
      duration={entry.duration}
      type={entry.kind === "error" ? "foreground" : "background"}
      role={entry.kind === "error" ? "alert" : "status"}
      data-kind={entry.kind}
      onOpenChange={(open) => {
        if (!open) toast.dismiss(entry.id);
      }}
      onPause={() => setPaused(true)}
      onResume={() => setPaused(false)}
      className={cn(
        "group/toast pointer-events-auto relative flex w-full items-start gap-3 overflow-hidden rounded-lg border px-4 py-3",
        "text-sm shadow-lg outline-none animate-toast-in focus-visible:ring-[3px] focus-visible:ring-ring/50",
        "data-[swipe=move]:translate-y-(--radix-toast-swipe-move-y) data-[swipe=cancel]:translate-y-0",
        "data-[swipe=cancel]:transition-transform data-[swipe=end]:animate-toast-out data-[state=closed]:animate-toast-out",
        dark ? "border-transparent bg-foreground text-background" : "bg-popover text-popover-foreground",
      )}
    >
      <Icon aria-hidden className={cn("mt-0.5 size-4 shrink-0", dark ? "" : iconClasses[entry.kind])} />
      <div className="grid min-w-0 flex-1 gap-0.5">
        <ToastPrimitive.Title className="font-medium break-words">{entry.message}</ToastPrimitive.Title>
        {entry.description !== undefined && entry.description !== "" && (
          <ToastPrimitive.Description className={cn("break-words", dark ? "opacity-80" : "text-muted-foreground")}>
            {entry.description}
          </ToastPrimitive.Description>
        )}
      </div>
      {action && (
        <ToastPrimitive.Action altText={action.label} asChild>
          {href !== undefined ? (
            <a
              href={href}
              onClick={(event) => {
                // An address of the application itself is reached by the action, without loading the page again.
                if (href.startsWith("/") && event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey) {
                  event.preventDefault();
                }
                run();
              }}
              className="shrink-0 font-medium underline-offset-4 hover:underline"
            >
              {action.label}
            </a>
          ) : (
            <button
              type="button"
              onClick={run}
              aria-label={action.shortcut !== undefined ? `${action.label} (${action.shortcut})` : undefined}
              className="inline-flex shrink-0 items-center gap-1.5 font-medium underline-offset-4 hover:underline"
            >
              {action.label}
              {action.shortcut !== undefined && (
                <kbd aria-hidden className="font-sans text-xs opacity-70">
                  {action.shortcut}
                </kbd>
              )}
            </button>
          )}
        </ToastPrimitive.Action>
      )}
      <ToastPrimitive.Close
        aria-label={t("toast.close")}
        className="-me-1 shrink-0 rounded-sm opacity-70 outline-none hover:opacity-100 focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <X aria-hidden className="size-4" />
      </ToastPrimitive.Close>
      {finite && (
        <div
          aria-hidden
          data-slot="toast-bar"
          data-paused={paused ? "" : undefined}
          className={cn(
            "absolute inset-x-0 bottom-0 h-0.5 origin-left animate-toast-bar data-paused:[animation-play-state:paused]",
            dark ? "bg-background/50" : "bg-primary/60",
          )}
          ref={(node) => {
            // Through the style object: the page policy refuses style attributes in markup.
            if (node) node.style.animationDuration = `${entry.duration}ms`;
          }}
        />
      )}
    </ToastPrimitive.Root>
  );
}

function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  return target.closest('[contenteditable]:not([contenteditable="false"]), [role="textbox"]') !== null;
}

/** Z by the character it types on Latin layouts, by its key position on the others. */
function isUndoKey(event: KeyboardEvent): boolean {
  const key = event.key.toLowerCase();
  const z = key === "z" || (event.code === "KeyZ" && !/^[a-z]$/.test(key));
  return matchesCommandShortcut({ ...shortcutPartsOf(event), code: z ? "KeyZ" : "" }, "KeyZ");
}

function shortcutPartsOf(event: KeyboardEvent) {
  return {
    code: event.code,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    repeat: event.repeat,
  };
}

interface Shown {
  entry: Toast;
  open: boolean;
}

/**
 * The toasts to draw: the store's visible ones, and those just removed from
 * it, kept in their place and closed until their exit animation has played.
 */
function useShownToasts(): [readonly Shown[], (id: string) => void] {
  const toasts = useSyncExternalStore(toast.subscribe, toast.snapshot, toast.snapshot);
  const [shown, setShown] = useState<readonly Shown[]>(() => toasts.map((entry) => ({ entry, open: true })));
  const [seen, setSeen] = useState(toasts);
  if (seen !== toasts) {
    setSeen(toasts);
    const byId = new Map(toasts.map((entry) => [entry.id, entry]));
    const kept = shown.map((item) => {
      const now = byId.get(item.entry.id);
      return now ? { entry: now, open: true } : { entry: item.entry, open: false };
    });
    const known = new Set(shown.map((item) => item.entry.id));
    setShown([...kept, ...toasts.filter((entry) => !known.has(entry.id)).map((entry) => ({ entry, open: true }))]);
  }
  const left = useCallback((id: string) => setShown((list) => list.filter((item) => item.open || item.entry.id !== id)), []);
  const closing = shown.filter((item) => !item.open).map((item) => item.entry.id).join("\n");
  useEffect(() => {
    if (closing === "") return;
    const timer = setTimeout(() => closing.split("\n").forEach(left), leaveLimit);
    return () => clearTimeout(timer);
  }, [closing, left]);
  return [shown, left];
}

export function Toaster() {
  const { t } = useTranslation();
  const [shown, onLeft] = useShownToasts();

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isUndoKey(event)) return;
      if (isTypingTarget(event.target) || isTypingTarget(document.activeElement)) return;
      const visible = toast.snapshot();
      for (let index = visible.length - 1; index >= 0; index -= 1) {
        const entry = visible[index]!;
        if (entry.action && entry.action.href === undefined) {
          event.preventDefault();
          toast.runToastAction(entry.id);
          return;
        }
      }
    };
    // Toast timers pause while the window is in the background.
    const onVisibility = () => window.dispatchEvent(new Event(document.hidden ? "blur" : "focus"));
    window.addEventListener("keydown", onKeyDown);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);

  // Nothing in the page while there is nothing to show (the region's own style stays out of pages without toasts).
  if (shown.length === 0) return null;
  return (
    <ToastPrimitive.Provider swipeDirection="down" swipeThreshold={40} label={t("toast.landmark")}>
      {shown.map(({ entry, open }) => (
        <ToastItem key={entry.id} entry={entry} open={open} onLeft={onLeft} />
      ))}
      <ToastPrimitive.Viewport
        label={t("toast.landmark")}
        className="fixed bottom-0 left-1/2 z-[100] flex w-full max-w-md -translate-x-1/2 flex-col gap-2 p-4 outline-none"
      />
    </ToastPrimitive.Provider>
  );
}
