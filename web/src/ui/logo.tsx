import logoDark from "./assets/logo-dark.webp";
import logoLight from "./assets/logo-light.webp";
import markDark from "./assets/mark-dark.webp";
import markLight from "./assets/mark-light.webp";
import { cn } from "./cn";

export interface LogoProps {
  className?: string;
  /** The mark with the product name (default), or the mark alone. */
  withName?: boolean;
}

const productName = "Brindlecast";

/** The product logo, 2rem high: the light artwork normally, the dark one under the "dark" class. */
export function Logo({ className, withName = true }: LogoProps) {
  const [light, dark] = withName ? [logoLight, logoDark] : [markLight, markDark];
  const size = withName ? { width: 133, height: 32, className: "h-8 w-auto" } : { width: 32, height: 32, className: "size-8" };
  return (
    <span data-slot="logo" className={cn("inline-flex shrink-0 items-center", className)}>
      <img src={light} alt={productName} width={size.width} height={size.height} className={cn(size.className, "dark:hidden")} />
      <img
        src={dark}
        alt={productName}
        width={size.width}
        height={size.height}
        className={cn(size.className, "hidden dark:block")}
      />
    </span>
  );
}
