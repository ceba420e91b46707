// The frame of every signed-out page: logo, language switch, the page's own
// column and, on wide screens, the brand panel.

import { Check } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { languageNames, setLanguage, supportedLanguages, useLanguage } from "@/i18n";
import { Logo, cn } from "@/ui";

export function AuthLayout({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-svh bg-background text-foreground">
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center justify-between gap-4 px-6 py-5 sm:px-10">
          <Logo />
          <LanguageSwitch />
        </header>
        <main className="flex flex-1 items-center justify-center px-6 py-10">
          <div className="w-full max-w-sm">{children}</div>
        </main>
        <footer className="px-6 py-5 text-xs text-muted-foreground sm:px-10">
          Brindlecast · {t("auth.footer")}
        </footer>
      </div>
      <BrandPanel />
    </div>
  );
}

export function AuthHeading({ title, subtitle }: { title: ReactNode; subtitle?: ReactNode }) {
  return (
    <div className="mb-6 grid gap-1.5">
      <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
      {subtitle != null && subtitle !== "" && <p className="text-sm text-muted-foreground">{subtitle}</p>}
    </div>
  );
}

/** One button per language, each named in its own language. */
export function LanguageSwitch() {
  const { t } = useTranslation();
  const current = useLanguage();
  return (
    <nav aria-label={t("language.label")} className="flex items-center gap-1 text-xs">
      {supportedLanguages.map((language) => (
        <button
          key={language}
          type="button"
          lang={language}
          aria-pressed={language === current}
          onClick={() => void setLanguage(language)}
          className={cn(
            "rounded-md px-2 py-1 font-medium text-muted-foreground transition-colors hover:bg-muted",
            "focus-visible:ring-[3px] focus-visible:ring-ring/50 focus-visible:outline-none",
            language === current && "bg-muted text-foreground",
          )}
        >
          {languageNames[language]}
        </button>
      ))}
    </nav>
  );
}

const points = [
  ["auth.brand.inbox.title", "auth.brand.inbox.text"],
  ["auth.brand.audit.title", "auth.brand.audit.text"],
  ["auth.brand.secure.title", "auth.brand.secure.text"],
] as const;

function BrandPanel() {
  const { t } = useTranslation();
  return (
    <aside
      aria-label={t("auth.brand.label")}
      className="relative hidden w-[44%] max-w-3xl overflow-hidden bg-linear-to-br from-brand-from to-brand-to text-white lg:flex"
    >
      <GridPattern />
      <FlightAnimation />
      <div className="relative z-10 flex flex-col justify-center gap-8 px-12 py-16 xl:px-16">
        <div className="grid gap-3">
          <p className="text-sm font-medium tracking-wide text-white/70 uppercase">{t("auth.brand.kicker")}</p>
          <p className="max-w-md text-3xl leading-tight font-semibold">{t("auth.brand.headline")}</p>
        </div>
        <ul className="grid max-w-md gap-5">
          {points.map(([title, text]) => (
            <li key={title} className="flex gap-3">
              <Check aria-hidden className="mt-0.5 size-5 shrink-0 text-white/80" />
              <div className="grid gap-1">
                <p className="font-medium">{t(title)}</p>
                <p className="text-sm text-white/75">{t(text)}</p>
              </div>
            </li>
          ))}
        </ul>
      </div>
    </aside>
  );
}

function GridPattern() {
  return (
    <svg aria-hidden className="pointer-events-none absolute inset-0 size-full" xmlns="http://www.w3.org/2000/svg">
      <defs>
        <pattern id="auth-brand-grid" width="32" height="32" patternUnits="userSpaceOnUse">
          <path d="M32 0H0V32" fill="none" stroke="white" strokeWidth="1" />
        </pattern>
      </defs>
      <rect width="100%" height="100%" fill="url(#auth-brand-grid)" opacity="0.07" />
    </svg>
  );
}

// The plane's loop, in a 400 x 1000 box: out across the panel, down into the
// envelope at 82 % of the height, and back up to where it started.
const FLIGHT = "M60 300C200 180 360 320 300 560C270 680 250 760 300 820C380 700 420 520 300 420C200 340 100 360 60 300";
const KEY_TIMES = "0;0.38;0.5;0.85;1";
const KEY_SPLINES = "0.4 0 0.6 1;0 0 1 1;0.4 0 0.6 1;0 0 1 1";
const KEY_POINTS = "0;0.42;0.55;0.88;1";

function Plane() {
  return (
    <path
      d="M-14 -10L16 0L-14 10L-8 0Z M-8 0L16 0"
      fill="white"
      fillOpacity="0.9"
      stroke="white"
      strokeWidth="1.5"
      strokeLinejoin="round"
    />
  );
}

/**
 * A paper plane flying into an envelope, with a check mark that blinks beside
 * it. Under reduced motion the moving plane is swapped for a still one and
 * the check mark is hidden (SMIL ignores the style sheet's motion rule).
 */
function FlightAnimation() {
  return (
    <svg
      aria-hidden
      data-slot="auth-flight"
      viewBox="0 0 400 1000"
      preserveAspectRatio="xMidYMid slice"
      className="pointer-events-none absolute inset-0 hidden size-full opacity-60 2xl:block"
      xmlns="http://www.w3.org/2000/svg"
    >
      <g transform="translate(300 820)">
        <rect x="-34" y="-22" width="68" height="44" rx="6" fill="none" stroke="white" strokeWidth="3" />
        <path d="M-34 -22L0 6L34 -22" fill="none" stroke="white" strokeWidth="3" strokeLinejoin="round" />
      </g>
      <g data-slot="auth-flight-check" className="motion-reduce:hidden">
        <circle cx="352" cy="784" r="14" fill="oklch(72% 0.19 150)" opacity="0">
          <animate attributeName="opacity" values="0;0;1;1;0" keyTimes="0;0.5;0.55;0.8;1" dur="18s" repeatCount="indefinite" />
        </circle>
        <path d="M345 784l5 5l9 -10" fill="none" stroke="white" strokeWidth="3" strokeLinecap="round" opacity="0">
          <animate attributeName="opacity" values="0;0;1;1;0" keyTimes="0;0.5;0.55;0.8;1" dur="18s" repeatCount="indefinite" />
        </path>
      </g>
      <g data-slot="auth-flight-plane" className="motion-reduce:hidden">
        <Plane />
        <animateMotion
          dur="18s"
          repeatCount="indefinite"
          rotate="auto"
          path={FLIGHT}
          calcMode="spline"
          keyTimes={KEY_TIMES}
          keySplines={KEY_SPLINES}
          keyPoints={KEY_POINTS}
        />
      </g>
      <g data-slot="auth-flight-still" className="hidden motion-reduce:inline" transform="translate(60 300) rotate(-25)">
        <Plane />
      </g>
    </svg>
  );
}
