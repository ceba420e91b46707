// The menu parts of every menu in the signed-in screens, over the UI library's menu.

import { CSPProvider } from "@base-ui/react/csp-provider";
import { Menu } from "@base-ui/react/menu";
import { Check, ChevronRight } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "@/ui";

export function MenuRoot(props: ComponentProps<typeof Menu.Root>) {
  // The library would otherwise render inline <style> elements, which the desktop page policy refuses.
  return (
    <CSPProvider disableStyleElements>
      <Menu.Root {...props} />
    </CSPProvider>
  );
}

export const MenuTrigger = Menu.Trigger;

type PositionerProps = Pick<ComponentProps<typeof Menu.Positioner>, "side" | "align" | "sideOffset" | "alignOffset" | "anchor">;

export interface MenuContentProps extends Omit<ComponentProps<typeof Menu.Popup>, "className">, PositionerProps {
  className?: string;
}

const popupClasses = cn(
  "max-h-(--available-height) min-w-56 overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md",
  "origin-(--transform-origin) outline-none transition-[opacity,scale]",
  "data-ending-style:scale-95 data-ending-style:opacity-0 data-starting-style:scale-95 data-starting-style:opacity-0",
);

/** The opened menu: below its trigger and aligned to its end by default, 4 px away, at least 14 rem wide. */
export function MenuContent({
  side = "bottom",
  align = "end",
  sideOffset = 4,
  alignOffset,
  anchor,
  className,
  ...props
}: MenuContentProps) {
  return (
    <Menu.Portal>
      <Menu.Positioner side={side} align={align} sideOffset={sideOffset} alignOffset={alignOffset} anchor={anchor} className="z-50 outline-none">
        <Menu.Popup data-slot="menu-content" className={cn(popupClasses, className)} {...props} />
      </Menu.Positioner>
    </Menu.Portal>
  );
}

const itemClasses = cn(
  "relative flex min-h-8 cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none select-none",
  "data-highlighted:bg-accent data-highlighted:text-accent-foreground data-disabled:pointer-events-none data-disabled:opacity-50",
  "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
);

export function MenuItem({ className, ...props }: Omit<ComponentProps<typeof Menu.Item>, "className"> & { className?: string }) {
  return <Menu.Item data-slot="menu-item" className={cn(itemClasses, className)} {...props} />;
}

/** An item with a check mark that shows only while it is ticked. */
export function MenuCheckItem({
  className,
  children,
  ...props
}: Omit<ComponentProps<typeof Menu.CheckboxItem>, "className"> & { className?: string }) {
  return (
    <Menu.CheckboxItem data-slot="menu-check-item" className={cn(itemClasses, "ps-8", className)} {...props}>
      <Menu.CheckboxItemIndicator className="absolute start-2 flex size-4 items-center justify-center">
        <Check aria-hidden className="size-4" />
      </Menu.CheckboxItemIndicator>
      {children}
    </Menu.CheckboxItem>
  );
}

export const MenuSub = Menu.SubmenuRoot;

/** The item that opens a submenu; a chevron at its end. */
export function MenuSubTrigger({
  className,
  children,
  ...props
}: Omit<ComponentProps<typeof Menu.SubmenuTrigger>, "className"> & { className?: string }) {
  return (
    <Menu.SubmenuTrigger
      data-slot="menu-sub-trigger"
      className={cn(itemClasses, "data-popup-open:bg-accent", className)}
      {...props}
    >
      {children}
      <ChevronRight aria-hidden className="ms-auto size-4" />
    </Menu.SubmenuTrigger>
  );
}

/** A submenu's content, beside its trigger. */
export function MenuSubContent({ side = "inline-end", align = "start", sideOffset = 0, ...props }: MenuContentProps) {
  return <MenuContent side={side} align={align} sideOffset={sideOffset} {...props} />;
}

export function MenuSeparator({ className }: { className?: string }) {
  return <Menu.Separator data-slot="menu-separator" className={cn("-mx-1 my-1 h-px bg-border", className)} />;
}

export const MenuRadioGroup = Menu.RadioGroup;

/** An item of a radio group, with a dot while it is the group's value. */
export function MenuRadioItem({
  className,
  children,
  ...props
}: Omit<ComponentProps<typeof Menu.RadioItem>, "className"> & { className?: string }) {
  return (
    <Menu.RadioItem data-slot="menu-radio-item" className={cn(itemClasses, "ps-8", className)} {...props}>
      <Menu.RadioItemIndicator className="absolute start-2 flex size-4 items-center justify-center">
        <span aria-hidden className="size-2 rounded-full bg-current" />
      </Menu.RadioItemIndicator>
      {children}
    </Menu.RadioItem>
  );
}
