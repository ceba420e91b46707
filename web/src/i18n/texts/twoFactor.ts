import { defineGroup } from "../define";

export default defineGroup("twoFactor", {
  en: {
    title: "Two-factor sign-in",
    description: "A code from an authenticator app at every sign-in.",
    on: "On: signing in asks for a code from the app.",
    off: "Off: the password alone signs you in.",
    enable: "Turn on",
    cancel: "Cancel",
    done: "Two-factor sign-in is on.",
    loadFailed: "Could not find out whether two-factor sign-in is on.",
  },
  ru: {
    title: "Двухфакторный вход",
    description: "Код из приложения-аутентификатора при каждом входе.",
    on: "Включён: при входе запрашивается код из приложения.",
    off: "Выключен: для входа достаточно пароля.",
    enable: "Включить",
    cancel: "Отмена",
    done: "Двухфакторный вход включён.",
    loadFailed: "Не удалось узнать, включён ли двухфакторный вход.",
  },
  de: {
    title: "Zwei-Faktor-Anmeldung",
    description: "Ein Code aus einer Authenticator-App bei jeder Anmeldung.",
    on: "An: Bei der Anmeldung wird ein Code aus der App abgefragt.",
    off: "Aus: Zur Anmeldung genügt das Passwort.",
    enable: "Einschalten",
    cancel: "Abbrechen",
    done: "Die Zwei-Faktor-Anmeldung ist eingeschaltet.",
    loadFailed: "Es konnte nicht ermittelt werden, ob die Zwei-Faktor-Anmeldung eingeschaltet ist.",
  },
});
