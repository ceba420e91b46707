import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider, type AnyRouter } from "@tanstack/react-router";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setUpApiClient } from "@/api";
import { chooseLanguage, initTexts } from "@/i18n";
import { createQueryClient } from "./query-client";

/** Configures the REST client, loads the texts in the chosen language and renders the application into #root. */
export async function startApplication(router: AnyRouter): Promise<void> {
  setUpApiClient();
  await initTexts(chooseLanguage());
  const element = document.getElementById("root");
  if (!element) throw new Error("Элемент #root не найден в index.html");
  createRoot(element).render(
    <StrictMode>
      <QueryClientProvider client={createQueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
}
