// Generic pieces made for every operation row: an address builder, a fetcher,
// and either query-key, query-option and query-hook builders (GET) or
// mutation options and a mutation hook (every other method).

import {
  useMutation,
  useQuery,
  type QueryKey,
  type UseMutationOptions,
  type UseMutationResult,
  type UseQueryOptions,
  type UseQueryResult,
} from "@tanstack/react-query";
import { callApi, queryString, type QueryParams, type QueryValue } from "./client";
import type { OperationRow, operations } from "./operations";

export type PathValue = string | number;

type Empty = Record<never, never>;

/** The names of a path's parameters, in path order. */
export type ParamNames<P extends string> = P extends `${string}{${infer N}}${infer Rest}`
  ? [N, ...ParamNames<Rest>]
  : [];

type ValuesOf<Names extends readonly string[], V> = { [K in keyof Names]: V };

export type Row = (typeof operations)[number];
export type OperationName = Row["name"];
export type OperationOf<N extends OperationName> = Extract<Row, { name: N }>;

type RouteOf<R> = R extends OperationRow ? `${R["method"]} ${R["path"]}` : never;
/** "METHOD /path" of every operation. */
export type OperationRoute = RouteOf<Row>;
export type OperationAt<K extends OperationRoute> = K extends `${infer M} ${infer P}`
  ? Extract<Row, { method: M; path: P }>
  : never;

export type QueryParamsOf<R extends OperationRow> = R["query"] extends readonly (infer K extends string)[]
  ? Partial<Record<K, QueryValue>> & QueryParams
  : never;

export type BodyOf<R extends OperationRow> = R["body"] extends "json"
  ? unknown
  : R["body"] extends "bytes"
    ? Blob
    : never;

type PathArgs<R extends OperationRow> = ValuesOf<ParamNames<R["path"]>, PathValue>;
type LoosePathArgs<R extends OperationRow> = ValuesOf<ParamNames<R["path"]>, PathValue | null | undefined>;
type BodyArg<R extends OperationRow> = R["body"] extends "none" ? [] : [body: BodyOf<R>];
type QueryArg<R extends OperationRow> = R["query"] extends null ? [] : [query?: QueryParamsOf<R>];

/** Path parameters in path order, then the query parameters when the operation takes them. */
export type AddressArgs<R extends OperationRow> = [...PathArgs<R>, ...QueryArg<R>];
/** Path parameters, then the body when there is one, then the query parameters, then a request init. */
export type FetchArgs<R extends OperationRow> = [...PathArgs<R>, ...BodyArg<R>, ...QueryArg<R>, init?: RequestInit];
/** As the address, except that a path parameter may still be missing (the query then stays disabled). */
export type KeyArgs<R extends OperationRow> = [...LoosePathArgs<R>, ...QueryArg<R>];

export type QueryOptionsIn<TQueryFnData, TData> = Partial<UseQueryOptions<TQueryFnData, Error, TData, QueryKey>>;
export type QueryOptionsOut<TQueryFnData, TData> = UseQueryOptions<TQueryFnData, Error, TData, QueryKey> & {
  queryKey: QueryKey;
};
export type QueryResultWithKey<TData> = UseQueryResult<TData, Error> & { queryKey: QueryKey };

type PathVars<Names extends readonly string[]> = Names extends []
  ? Empty
  : Names extends [string]
    ? { id: PathValue }
    : { [K in Names[number]]: PathValue };

/**
 * What a mutation is started with: `id` for a single path parameter (the
 * parameters by name when there are several), `data` for the body, `query`
 * for the query parameters and `init` for request headers such as If-Match.
 */
export type MutationVars<R extends OperationRow> = PathVars<ParamNames<R["path"]>> &
  (R["body"] extends "none" ? Empty : { data: BodyOf<R> }) &
  (R["query"] extends null ? Empty : { query?: QueryParamsOf<R> }) & { init?: RequestInit };

export type VariablesOf<R extends OperationRow> = Empty extends MutationVars<R> ? MutationVars<R> | void : MutationVars<R>;

export type MutationOptionsIn<R extends OperationRow, TData, TContext> = Partial<
  UseMutationOptions<TData, Error, VariablesOf<R>, TContext>
>;

interface EndpointBase<R extends OperationRow> {
  readonly row: R;
  /** The operation's address below the API base, with its query string. */
  path(...args: AddressArgs<R>): string;
  /** Calls the operation through `callApi`. */
  fetch<T = unknown>(...args: FetchArgs<R>): Promise<T>;
}

export interface QueryEndpoint<R extends OperationRow> extends EndpointBase<R> {
  /** [path] or [path, query parameters]: the path with its parameters, without base or query string. */
  queryKey(...args: KeyArgs<R>): QueryKey;
  queryOptions<TQueryFnData = unknown, TData = TQueryFnData>(
    ...args: [...KeyArgs<R>, options?: QueryOptionsIn<TQueryFnData, TData>]
  ): QueryOptionsOut<TQueryFnData, TData>;
  useQuery<TQueryFnData = unknown, TData = TQueryFnData>(
    ...args: [...KeyArgs<R>, options?: QueryOptionsIn<TQueryFnData, TData>]
  ): QueryResultWithKey<TData>;
}

export interface MutationEndpoint<R extends OperationRow> extends EndpointBase<R> {
  readonly mutationKey: readonly [R["name"]];
  mutationOptions<TData = unknown, TContext = unknown>(
    options?: MutationOptionsIn<R, TData, TContext>,
  ): UseMutationOptions<TData, Error, VariablesOf<R>, TContext>;
  useMutation<TData = unknown, TContext = unknown>(
    options?: MutationOptionsIn<R, TData, TContext>,
  ): UseMutationResult<TData, Error, VariablesOf<R>, TContext>;
}

export type EndpointOf<R extends OperationRow> = R["method"] extends "GET" ? QueryEndpoint<R> : MutationEndpoint<R>;

// ---------------------------------------------------------------------------
// Run time

function paramNamesOf(path: string): string[] {
  return Array.from(path.matchAll(/\{([^}]+)\}/g), (match) => match[1]!);
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function insert(path: string, values: readonly unknown[]): string {
  let index = 0;
  return path.replace(/\{[^}]+\}/g, () => encodeURIComponent(String(values[index++])));
}

/**
 * Every path parameter becomes exactly one encoded path segment. A value that
 * no encoding keeps a single segment of its own ("", "." and "..", which URL
 * parsing folds away) or that is missing is refused before anything is sent.
 */
function checkedValues(row: OperationRow, values: readonly unknown[]): readonly unknown[] {
  paramNamesOf(row.path).forEach((name, index) => {
    const value = values[index];
    const text = typeof value === "number" && Number.isFinite(value) ? String(value) : value;
    if (typeof text !== "string" || text === "" || text === "." || text === "..") {
      throw new RangeError(`${row.method} ${row.path}: the path parameter ${name} is not a usable value`);
    }
  });
  return values;
}

type Args = unknown[];

export function makeEndpoint<R extends OperationRow>(row: R): EndpointOf<R> {
  const names = paramNamesOf(row.path);
  const count = names.length;
  const takesQuery = row.query !== null;
  const repeated = row.repeated ?? [];

  const path = (...args: Args): string => {
    const values = checkedValues(row, args.slice(0, count));
    const query = takesQuery ? (args[count] as QueryParams | undefined) : undefined;
    return insert(row.path, values) + queryString(query, repeated);
  };

  const fetchOperation = async (...args: Args): Promise<unknown> => {
    let index = count;
    const body = row.body === "none" ? undefined : args[index++];
    const query = takesQuery ? args[index++] : undefined;
    const init = args[index] as RequestInit | undefined;
    const address = takesQuery ? path(...args.slice(0, count), query) : path(...args.slice(0, count));
    const headers = new Headers(init?.headers);
    let requestBody: BodyInit | undefined;
    if (row.body === "json") {
      requestBody = JSON.stringify(body);
      if (!headers.has("content-type")) headers.set("content-type", "application/json");
    } else if (row.body === "bytes") {
      const blob = body as Blob;
      requestBody = blob;
      if (!headers.has("content-type")) headers.set("content-type", blob.type || "application/octet-stream");
    }
    return callApi(address, { ...init, method: row.method, headers, body: requestBody });
  };

  const base = { row, path, fetch: fetchOperation };

  if (row.method === "GET") {
    const queryKey = (...args: Args): QueryKey => {
      const key = insert(row.path, args.slice(0, count));
      const query = takesQuery ? args[count] : undefined;
      return query === undefined ? [key] : [key, query];
    };
    const queryOptions = (...args: Args) => {
      const keyArgs = Array.from({ length: count + (takesQuery ? 1 : 0) }, (_, index) => args[index]);
      const options = (args[keyArgs.length] ?? {}) as QueryOptionsIn<unknown, unknown>;
      const pathValues = keyArgs.slice(0, count);
      const result: Record<string, unknown> = {
        queryKey: options.queryKey ?? queryKey(...keyArgs),
        queryFn: ({ signal }: { signal: AbortSignal }) => fetchOperation(...keyArgs, { signal }),
      };
      if (count > 0) result.enabled = pathValues.every(present);
      for (const [name, value] of Object.entries(options)) if (name !== "queryKey") result[name] = value;
      return result;
    };
    const useOperationQuery = (...args: Args) => {
      const options = queryOptions(...args) as unknown as QueryOptionsOut<unknown, unknown>;
      const query = useQuery(options) as QueryResultWithKey<unknown>;
      query.queryKey = options.queryKey;
      return query;
    };
    return { ...base, queryKey, queryOptions, useQuery: useOperationQuery } as unknown as EndpointOf<R>;
  }

  const mutationKey = [row.name] as const;
  const argsOf = (vars: Record<string, unknown> | undefined): Args => {
    const v = vars ?? {};
    const args: Args = count === 1 ? [v.id] : names.map((name) => v[name]);
    if (row.body !== "none") args.push(v.data);
    if (takesQuery) args.push(v.query);
    args.push(v.init);
    return args;
  };
  const mutationOptions = (options: Partial<UseMutationOptions<unknown, Error, unknown, unknown>> = {}) => ({
    ...options,
    mutationKey: options.mutationKey ?? mutationKey,
    mutationFn:
      options.mutationFn ?? ((vars: unknown) => fetchOperation(...argsOf(vars as Record<string, unknown> | undefined))),
  });
  const useOperationMutation = (options?: Partial<UseMutationOptions<unknown, Error, unknown, unknown>>) =>
    useMutation(mutationOptions(options));
  return { ...base, mutationKey, mutationOptions, useMutation: useOperationMutation } as unknown as EndpointOf<R>;
}
